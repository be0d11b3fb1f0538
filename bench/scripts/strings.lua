-- String building by appending, then splitting and measuring the pieces.
-- Lua strings are immutable, so the text is built in a buffer table as the idiom is.
local function work(n)
    local parts = {}
    for i = 0, n - 1 do
        parts[#parts + 1] = "item" .. i .. ","
    end
    local text = table.concat(parts)
    local total = 0
    for piece in (text .. ","):gmatch("([^,]*),") do
        total = total + #piece
    end
    return #text .. " " .. total
end
print(work(300000))
