-- Array elements written once and read many times by computed keys
-- (string keys, as the other languages' associative arrays have).
local function work(n, passes)
    local a = {}
    local count = 0
    for i = 0, n - 1 do
        a[tostring(i)] = i * 3 % 1009
        count = count + 1
    end
    local sum = 0
    for p = 0, passes - 1 do
        for i = 0, n - 1 do
            local k = (i * 7 + p) % n
            sum = sum + a[tostring(k)]
        end
    end
    return count .. " " .. sum
end
print(work(100000, 10))
