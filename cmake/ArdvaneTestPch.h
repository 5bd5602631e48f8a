// The precompiled header of every test executable: the library header set plus
// the test framework, which every test file includes.
#pragma once

#include "ArdvanePch.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
