-- Logs into the test device, asks for its status and checks the temperature.
send("\r")
if not expect("login: ", 5) then fail("no login prompt") end
send("admin\r")
expect("Password: ", 5)
send("secret\r")
if not expect("> ", 5) then fail("no shell prompt") end
send("status\r")
local found, _, temp = expect(re[[TEMP ([\d.]+) C\r\n]], 5)
if not found then fail("no temperature in the status") end
expect("OK\r\n> ", 5)
if tonumber(temp) > 60 then fail("too hot: " .. temp) end
send("logout\r")
expect("login: ", 5)
note("temperature " .. temp)
