-- Matching with sub-match extraction over many lines. Lua has patterns, not regular
-- expressions; this pattern accepts the same lines as the others' expression.
local function work(n)
    local lines = {}
    for i = 0, n - 1 do
        if i % 5 == 4 then
            lines[#lines + 1] = "error: disk full on device " .. (i % 13)
        else
            lines[#lines + 1] = string.format("user%d logged in at %d:%d:%d from 10.%d.%d.1",
                i % 97, i % 24, i % 60, i * 7 % 60, i % 256, i // 256 % 256)
        end
    end
    local count, hours, chars = 0, 0, 0
    for _, line in ipairs(lines) do
        local user, h, m, s, ip =
            line:match("^([%w_]+) logged in at (%d+):(%d+):(%d+) from ([%d.]+)$")
        if user then
            count = count + 1
            hours = hours + tonumber(h)
            chars = chars + #ip
        end
    end
    return count .. " " .. hours .. " " .. chars
end
print(work(150000))
