#pragma once
// The foundation library in one include.
#include "Archive.h"
#include "Array.h"
#include "Errors.h"
#include "File.h"
#include "Geometry.h"
#include "Helpers.h"
#include "Memory.h"
#include "Object.h"
#include "Rational.h"
#include "String.h"
#include "SystemInfo.h"
#include "Time.h"
