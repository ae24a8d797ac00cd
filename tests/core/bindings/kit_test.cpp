/*
 * Checks two guards that the bindings rely on: a counter that lets shared uses overlap but keeps
 * an exclusive use alone, and a mutex that remembers when an exception left its holder. Counter
 * guards take their use on construction and give it back at the end of their scope; a refused one
 * raises a Python error, which py_error_of returns as type and message. A broken mutex can still
 * be locked, and it is up to the holder to ask the guard.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bindings/python_env.h"
#include "lib/poisonable_mutex.h"
#include "lib/use_counter.h"

namespace vostrel::test {
namespace {

using py_bind::ExclusiveUse;
using py_bind::PoisonableMutex;
using py_bind::SharedUse;
using py_bind::UseCounter;

TEST(UseCounter, SharedUsesStackAndExclusiveUseIsAlone) {
  UseCounter counter;
  {
    SharedUse a(counter);
    SharedUse b(counter);
    EXPECT_TRUE(counter.can_read());
    EXPECT_FALSE(counter.can_write());
    EXPECT_EQ(py_error_of([&] { ExclusiveUse c(counter); }),
              std::make_pair(std::string("RuntimeError"), std::string("Already borrowed")));
  }
  {
    ExclusiveUse a(counter);
    EXPECT_FALSE(counter.can_read());
    EXPECT_EQ(py_error_of([&] { SharedUse b(counter); }),
              std::make_pair(std::string("RuntimeError"), std::string("Already mutably borrowed")));
    EXPECT_EQ(py_error_of([&] { ExclusiveUse b(counter); }).second, "Already borrowed");
  }
  // Refused guards leave nothing behind.
  EXPECT_TRUE(counter.can_write());
}

TEST(PoisonableMutex, AnExceptionLeavingTheHolderBreaksIt) {
  PoisonableMutex<int> value(1);
  {
    auto guard = value.lock();
    EXPECT_FALSE(guard.broken());
    *guard = 2;
  }
  EXPECT_FALSE(value.is_broken());
  EXPECT_THROW(
      {
        auto guard = value.lock();
        *guard = 3;
        throw std::runtime_error("half done");
      },
      std::runtime_error);
  EXPECT_TRUE(value.is_broken());
  auto guard = value.lock();
  EXPECT_TRUE(guard.broken());
  // Nothing is rolled back: the write made before the throw is what the next holder sees.
  EXPECT_EQ(*guard, 3);
}

TEST(PoisonableMutex, ExceptionsAlreadyInFlightDoNotBreakIt) {
  PoisonableMutex<int> value;
  try {
    struct LocksWhileUnwinding {
      PoisonableMutex<int>& m;
      // One exception is in flight both when this guard is taken and when it is released, so none
      // began under the lock.
      ~LocksWhileUnwinding() { auto guard = m.lock(); }
    } locker{value};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.is_broken());
}

}  // namespace
}  // namespace vostrel::test
