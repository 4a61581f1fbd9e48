// The source that precompiles the header the test programs share
// (velmora_test_pch in the top CMakeLists.txt); it holds no tests.
