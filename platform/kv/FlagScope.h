#pragma once
// Sets a flag for the life of a scope and clears it when the scope ends, also
// when it ends by an exception: for "this code is running now" flags that
// handlers reached from inside it read.

namespace KV {

class CFlagScope {
public:
    explicit CFlagScope(bool& flag) : flag(flag) { flag = true; }
    ~CFlagScope() { flag = false; }
    CFlagScope(const CFlagScope&) = delete;
    CFlagScope& operator=(const CFlagScope&) = delete;

private:
    bool& flag;
};

} // namespace KV
