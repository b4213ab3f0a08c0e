// The named message queue stand-in: ends under one name share one queue.

#include <gtest/gtest.h>

#include "platform/system/msgqueue.h"

namespace {

std::string ReadOne(plat::MsgQueue& q) {
  char buffer[16];
  uint32_t got = 0;
  return q.Read(buffer, sizeof buffer, &got) ? std::string(buffer, got) : std::string("<empty>");
}

TEST(MsgQueue, MessagesGoFromTheWriterToTheReaderInOrder) {
  plat::MsgQueue writer, reader, other;
  ASSERT_TRUE(writer.Open("test-q", {false, 2, 8}));
  // Nobody reads yet: refused.
  EXPECT_FALSE(writer.Write("a", 1));
  ASSERT_TRUE(reader.Open("test-q", {true, 0, 0}));
  ASSERT_TRUE(other.Open("other-q", {true, 0, 0}));
  EXPECT_TRUE(writer.Write("one", 3));
  EXPECT_FALSE(writer.Write("too long!", 9));  // over the queue's message size
  EXPECT_TRUE(writer.Write("two", 3));
  EXPECT_FALSE(writer.Write("three", 5));  // full
  EXPECT_EQ(ReadOne(other), "<empty>");
  EXPECT_FALSE(reader.Write("x", 1));  // a read end does not write
  EXPECT_EQ(ReadOne(reader), "one");
  EXPECT_EQ(ReadOne(reader), "two");
  EXPECT_EQ(ReadOne(reader), "<empty>");
  // What is left when the last reader closes is dropped.
  EXPECT_TRUE(writer.Write("old", 3));
  reader.Close();
  ASSERT_TRUE(reader.Open("test-q", {true, 0, 0}));
  EXPECT_EQ(ReadOne(reader), "<empty>");
}

}  // namespace
