/*
 * Logs the ways back as letters in a shared string, lower case for ordinary and upper case for
 * signal, so one comparison checks both which ran and in what order. The tests that use g_log
 * clear it first, since it outlives them.
 */
#include "console/undo.h"

#include <gtest/gtest.h>

#include <string>

namespace console {
namespace {

std::string g_log;

void undo_a(void*) { g_log += "a"; }
void undo_b(void*) { g_log += "b"; }
void signal_a(void*) { g_log += "A"; }
void count(void* n) { ++*static_cast<int*>(n); }

TEST(UndoStack, UnwindsLastFirstAndOnce) {
  g_log.clear();
  UndoStack stack;
  stack.push(undo_a, signal_a);
  stack.push(undo_b, nullptr);
  stack.push(undo_a, nullptr);
  stack.unwind();
  EXPECT_EQ(g_log, "aba");
  EXPECT_TRUE(stack.empty());
  stack.unwind();
  EXPECT_EQ(g_log, "aba");
}

TEST(UndoStack, TheSignalWaysLeaveTheStackAsItIs) {
  g_log.clear();
  UndoStack stack;
  stack.push(undo_a, signal_a);
  stack.push(undo_b, nullptr);  // nothing to give back when the process ends
  stack.push(undo_b, signal_a);
  stack.unwind_in_signal();
  EXPECT_EQ(g_log, "AA");
  EXPECT_FALSE(stack.empty());
  stack.unwind();
  EXPECT_EQ(g_log, "AAbba");
}

TEST(UndoStack, EachStepGetsItsOwnData) {
  int first = 0, second = 0;
  UndoStack stack;
  stack.push(count, nullptr, &first);
  stack.push(count, count, &second);
  stack.unwind_in_signal();
  stack.unwind();
  // The first step has no signal way, so only unwind() counts it; the second is counted by both
  // passes.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
}

}  // namespace
}  // namespace console
