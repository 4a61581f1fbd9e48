// The source that precompiles the header the libraries share (velmora_pch in
// cmake/PrecompiledHeaders.cmake); it holds no code.
