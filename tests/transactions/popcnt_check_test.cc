#include "popcnt_check.h"

#include <gtest/gtest.h>

#include "errors.h"

namespace fim {
namespace {

TEST(PopcntCheck, RefusesAProcessorWithoutTheInstruction) {
  EXPECT_NO_THROW(require_popcnt(true));
  try {
    require_popcnt(false);
    ADD_FAILURE() << "no error";
  } catch (const FimError& e) {
    EXPECT_STREQ(e.what(), "Error: this processor lacks the popcnt instruction");
  }
#if defined(__x86_64__)
  // Every x86-64 processor the miners run on has it; the check must see it.
  EXPECT_TRUE(cpu_has_popcnt());
  EXPECT_NO_THROW(require_popcnt());
#endif
}

}  // namespace
}  // namespace fim
