// The reader of JSON from outside: every text gives a value or an error, never an exception.
#include <gtest/gtest.h>

#include <string>

#include "core/json_read.hpp"

namespace tiravelon {
namespace {

TEST(ReadJson, EveryFaultIsAnErrorWithTheReadersDescription) {
  struct Case {
    std::string text;
    RepeatedKeys keys;
    std::string fault;  // the start of the error's message; empty when the text reads
  } cases[] = {
      {" {\"a\":[1,2.5,null]}\n", RepeatedKeys::refused, ""},
      {"{\"a\":1,\"a\":2}", RepeatedKeys::last_wins, ""},
      {"{\"a\":1,\"a\":2}", RepeatedKeys::refused, "duplicate key \"a\""},
      {"{\"a\":{\"b\":1},\"b\":{\"b\":2}}", RepeatedKeys::refused, ""},  // one key in two objects
      {"{oops", RepeatedKeys::last_wins, "parse error at line 1, column 2"},
      {"1 2", RepeatedKeys::last_wins, "parse error"},
      {"", RepeatedKeys::refused, "parse error"},
      {"{\"x\":1e400}", RepeatedKeys::last_wins, "number overflow parsing '1e400'"},
      {"{\"x\":1e400}", RepeatedKeys::refused, "number overflow parsing '1e400'"},
      {"[-1e999]", RepeatedKeys::last_wins, "number overflow parsing '-1e999'"},
      {std::string(400, '9'), RepeatedKeys::last_wins, "number overflow parsing '9999"},
      {"1e-400", RepeatedKeys::last_wins, ""},  // too small for a double reads as zero
  };
  for (const Case& c : cases) {
    Result<nlohmann::json> read;
    ASSERT_NO_THROW(read = read_json(c.text, c.keys)) << c.text;
    if (c.fault.empty()) {
      EXPECT_TRUE(read.has_value()) << c.text << ": " << read.error().message();
    } else {
      ASSERT_FALSE(read.has_value()) << c.text;
      EXPECT_TRUE(read.error().message().starts_with(c.fault)) << read.error().message();
    }
  }
  EXPECT_EQ(read_json("{\"a\":1,\"a\":2}")->at("a"), 2);  // the later value counts
}

}  // namespace
}  // namespace tiravelon
