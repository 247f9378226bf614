// filled in with the device library's tests
