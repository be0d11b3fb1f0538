-- List building with pseudo-random integers, sorting it and reading it back.
local function work(n)
    local x = 1
    local values = {}
    for i = 1, n do
        x = (x * 75 + 74) % 65537
        values[#values + 1] = x
    end
    local sorted = {}
    for i = 1, n do sorted[i] = values[i] end
    table.sort(sorted)
    local words = {}
    for i = 1, n // 4 + 1 do words[i] = tostring(values[i]) end
    table.sort(words)
    local sum = 0
    for _, v in ipairs(sorted) do
        sum = (sum * 31 + v) % 1000003
    end
    return #sorted .. " " .. sorted[1] .. " " .. sorted[n] .. " " .. words[1] .. " " .. sum
end
print(work(300000))
