-- Integer arithmetic in a loop inside a procedure.
local function work(n)
    local sum = 0
    for i = 0, n - 1 do
        local j = i % 1000
        sum = (sum + j * j + (i % 7) * 3) % 1000003
    end
    return sum
end
print(work(5000000))
