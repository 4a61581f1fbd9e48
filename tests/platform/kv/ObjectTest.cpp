#include "kv/KV.h"
#include <gtest/gtest.h>
