#pragma once

#include "text/storage/BasicStorageHost.h"
#include "text/storage/CSuperBufferBase.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <vector>

// Shared helpers of the storage tests.
namespace StorageTest {

// Line starts of a text by a plain byte walk: the reference for every index.
std::vector<int64_t> lineStartsOf(const QByteArray& text);

// Replaces deleted bytes at position by text, the way the document model does.
bool edit(CSuperBufferBase& storage, int64_t position, int64_t deleted, const QByteArray& text);

QByteArray contents(const CSuperBufferBase& storage);

// Checks bytes, line starts, line lookups and per-line tables against text.
::testing::AssertionResult matches(CSuperBufferBase& storage, const QByteArray& text, BasicStorageHost* host = nullptr);

// A deterministic text of printable bytes with CR, LF and CR LF line ends.
QByteArray randomText(uint32_t& seed, int length);

} // namespace StorageTest
