/*
 * Exercises the json value type apart from the text format: construction, access, change, copying
 * and moving. Two habits of the type run through the tests. Calls that may change a value, such as
 * subscripting, array_items() and push_back(), first turn it into the kind they need and drop its
 * old content. Calls that only read, such as member(), items() and the _or functions, leave it
 * alone and answer with a shared null, a shared empty sequence or the caller's fallback when the
 * kind does not match.
 */
#include "foundation/json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace morvantel
{
    namespace
    {
        TEST(JsonValue, ConstructionSetsKindAndFields)
        {
            const json null_value;
            EXPECT_EQ(null_value.kind, json_kind::null);
            EXPECT_FALSE(null_value.flag);
            EXPECT_EQ(null_value.number, 0.0);
            EXPECT_FALSE(null_value.has_integer);

            const json yes(true);
            EXPECT_EQ(yes.kind, json_kind::boolean);
            EXPECT_TRUE(yes.flag);

            // A number made from an integer carries both forms, the exact integer and its double.
            const json minus(std::int64_t{-42});
            EXPECT_EQ(minus.kind, json_kind::number);
            EXPECT_TRUE(minus.has_integer);
            EXPECT_EQ(minus.integer, -42);
            EXPECT_EQ(minus.number, -42.0);

            const json small_int(7);  // int goes through the signed 64-bit form
            EXPECT_TRUE(small_int.has_integer);
            EXPECT_EQ(small_int.integer, 7);

            // The explicit length keeps the NUL byte and what follows it, hence a size of 3.
            const json text(std::string("a\0b", 3));
            EXPECT_EQ(text.kind, json_kind::string);
            EXPECT_EQ(text.text.size(), 3u);

            // A null character pointer makes an empty string and not a JSON null.
            const char* none = nullptr;
            const json from_null_pointer(none);
            EXPECT_EQ(from_null_pointer.kind, json_kind::string);
            EXPECT_EQ(from_null_pointer.text, "");

            EXPECT_EQ(json::empty_array().kind, json_kind::array);
            EXPECT_EQ(json::empty_object().kind, json_kind::object);
            EXPECT_EQ(json::null_value().kind, json_kind::null);
        }

        // An unsigned number gets the integer form only up to 2^63 - 1. Above that only the double
        // remains and integer stays 0.
        TEST(JsonValue, UnsignedConstruction)
        {
            const json largest_signed(std::uint64_t{9223372036854775807ull});
            EXPECT_TRUE(largest_signed.has_integer);
            EXPECT_EQ(largest_signed.integer, std::numeric_limits<std::int64_t>::max());

            const json largest(std::uint64_t{18446744073709551615ull});
            EXPECT_EQ(largest.kind, json_kind::number);
            EXPECT_FALSE(largest.has_integer);
            EXPECT_EQ(largest.integer, 0);
            // The nearest double to 2^64 - 1 is 2^64, so the last digits are lost.
            EXPECT_EQ(largest.number, 1.8446744073709552e19);
        }

        // Subscripting something that is not an object discards what it held, which is why text is
        // empty afterwards. Code that only wants to look should use member() or has_member().
        TEST(JsonValue, SubscriptTurnsValueIntoObject)
        {
            json value("some text");
            value["name"] = "x";
            EXPECT_EQ(value.kind, json_kind::object);
            EXPECT_EQ(value.text, "");
            ASSERT_EQ(value.size(), 1u);
            EXPECT_EQ(value.members()[0].name, "name");

            value["second"] = 2;
            value["name"] = "y";  // existing member changed in place
            ASSERT_EQ(value.size(), 2u);
            EXPECT_EQ(value.members()[0].name, "name");
            EXPECT_EQ(value.members()[0].value.text, "y");
            EXPECT_EQ(value.members()[1].name, "second");

            // Names are compared byte for byte, length included.
            value[std::string("na\0me", 5)] = 3;
            EXPECT_EQ(value.size(), 3u);
        }

        // A missing member, or a value that is no object, gives a reference to the one shared null
        // value. The tests compare addresses to show that nothing was created or inserted, so a
        // caller can also tell an absent member from one that holds null.
        TEST(JsonValue, MemberLookupNeverChangesTheValue)
        {
            json array = json::empty_array();
            array.push_back(1);
            const json& absent = array.member("a");
            EXPECT_EQ(&absent, &json::null_value());
            EXPECT_EQ(array.kind, json_kind::array);
            EXPECT_FALSE(array.has_member("a"));

            json object;
            object["a"] = 1;
            EXPECT_EQ(&object.member("b"), &json::null_value());
            EXPECT_EQ(object.member("a").integer, 1);
            EXPECT_EQ(object.member(std::string("a")).integer, 1);
            EXPECT_TRUE(object.has_member("a"));
            EXPECT_EQ(object.size(), 1u);
        }

        TEST(JsonValue, EraseKeepsOrderOfOthers)
        {
            json object;
            object["a"] = 1;
            object["b"] = 2;
            object["c"] = 3;
            EXPECT_TRUE(object.erase("b"));
            // A second erase finds nothing and says so with false.
            EXPECT_FALSE(object.erase("b"));
            ASSERT_EQ(object.size(), 2u);
            EXPECT_EQ(object.members()[0].name, "a");
            EXPECT_EQ(object.members()[1].name, "c");
            json text("x");
            // The string's own content matches the name asked for, which must not count as a
            // member.
            EXPECT_FALSE(text.erase("x"));
            EXPECT_EQ(text.kind, json_kind::string);
        }

        TEST(JsonValue, SequencesOfOtherKindsAreEmpty)
        {
            const json text("abc");
            EXPECT_TRUE(text.items().empty());
            EXPECT_TRUE(text.members().empty());
            EXPECT_EQ(text.size(), 0u);
            EXPECT_EQ(&text.items(), &json(1).items());  // the shared empty sequence
        }

        TEST(JsonValue, ArrayItemsAndAppend)
        {
            // The number becomes an empty array before the element is added, and its old double is
            // cleared to 0.
            json value(3.5);
            value.array_items().push_back("x");
            EXPECT_EQ(value.kind, json_kind::array);
            EXPECT_EQ(value.number, 0.0);
            EXPECT_EQ(value.size(), 1u);

            json target("not an array");
            json& added = append_json(target, json(true));
            EXPECT_EQ(target.kind, json_kind::array);
            EXPECT_EQ(target.text, "");
            ASSERT_EQ(target.size(), 1u);
            // The returned reference is the element inside the array and not a copy, so a caller
            // can go on filling it.
            EXPECT_EQ(&added, &target.items()[0]);
            EXPECT_TRUE(added.flag);

            // push_back on a null value makes it an array rather than hiding
            // elements behind the null kind.
            json empty;
            empty.push_back(1);
            EXPECT_EQ(empty.kind, json_kind::array);
            EXPECT_EQ(empty.size(), 1u);
        }

        // Both calls count elements or members only. A string with text in it is therefore empty
        // with size 0, while an array or object that holds a single null is not.
        TEST(JsonValue, EmptyAndSize)
        {
            struct row
            {
                json value;
                bool empty;
                std::size_t size;
            };
            json one_element = json::empty_array();
            one_element.push_back(json());
            json one_member;
            one_member["a"] = json();
            const std::vector<row> rows = {
                {json(), true, 0},
                {json(false), true, 0},
                {json(0), true, 0},
                {json("non-empty"), true, 0},
                {json::empty_array(), true, 0},
                {json::empty_object(), true, 0},
                {one_element, false, 1},
                {one_member, false, 1},
            };
            for (const auto& r : rows) {
                EXPECT_EQ(r.value.empty(), r.empty) << r.value.dump();
                EXPECT_EQ(r.value.size(), r.size) << r.value.dump();
            }
        }

        // integer_or cuts the fraction towards zero and returns the fallback for NaN and for
        // doubles outside the signed 64-bit range. 9.2e18 still lies below 2^63, about 9.22e18,
        // but 1e19 does not. number_or falls back only when the value is no number, and the text
        // "12" is not converted by either.
        TEST(JsonValue, TypedReadsWithFallbacks)
        {
            const double nan = std::numeric_limits<double>::quiet_NaN();
            struct row
            {
                json value;
                std::int64_t integer;
                double number;
            };
            const std::vector<row> rows = {
                {json(3.99), 3, 3.99},
                {json(-3.99), -3, -3.99},
                {json(1e19), -1, 1e19},
                {json(-1e19), -1, -1e19},
                {json(9.2e18), 9200000000000000000, 9.2e18},
                {json(nan), -1, nan},
                {json("12"), -1, -5.0},
                {json(true), -1, -5.0},
                {json(), -1, -5.0},
            };
            for (const auto& r : rows) {
                EXPECT_EQ(r.value.integer_or(-1), r.integer) << r.value.dump();
                // NaN differs from itself, so EXPECT_EQ could not pass for that row.
                if (std::isnan(r.number))
                    EXPECT_TRUE(std::isnan(r.value.number_or(-5.0)));
                else
                    EXPECT_EQ(r.value.number_or(-5.0), r.number) << r.value.dump();
            }
            EXPECT_EQ(json("abc").string_or("d"), "abc");
            EXPECT_EQ(json(1).string_or("d"), "d");
        }

        // 9007199254740993 is 2^53 + 1, which a double can't hold: it rounds to 9007199254740992.
        // integer_or must read the integer form, or the last digit would be wrong.
        TEST(JsonValue, IntegerFormBeyondDoublePrecision)
        {
            json value;
            ASSERT_TRUE(json::parse("9007199254740993", value));
            EXPECT_TRUE(value.has_integer);
            EXPECT_EQ(value.integer_or(0), 9007199254740993);
            EXPECT_EQ(value.number_or(0), 9007199254740992.0);
        }

        TEST(JsonValue, ResetClearsEverything)
        {
            json value;
            ASSERT_TRUE(json::parse(R"({"a":[1,2,{"b":"c"}]})", value));
            value.reset();
            EXPECT_EQ(value.kind, json_kind::null);
            // The lists are read directly because members() and items() would look empty for a
            // null value even if old content were still there.
            EXPECT_TRUE(value.member_list.empty());
            EXPECT_TRUE(value.elements.empty());
            EXPECT_EQ(value.dump(), "null");
            json number(std::int64_t{5});
            number.reset();
            EXPECT_FALSE(number.has_integer);
            EXPECT_EQ(number.integer, 0);
            EXPECT_EQ(number.number, 0.0);
        }

        TEST(JsonValue, CopiesAreDeep)
        {
            json source;
            ASSERT_TRUE(json::parse(R"({"a":[[1,2],[3]],"b":"x"})", source));
            const std::string before = source.dump();
            json copy = source;
            // The change is made two arrays down inside a member, so a copy that shared any of
            // these levels would alter the source as well.
            copy["a"].array_items()[0].array_items()[1] = "changed";
            copy["b"] = json::empty_array();
            copy["c"] = true;
            EXPECT_EQ(source.dump(), before);
            EXPECT_EQ(copy.dump(), R"({"a":[[1,"changed"],[3]],"b":[],"c":true})");

            json assigned;
            assigned = source;
            EXPECT_EQ(assigned.dump(), before);
        }

        TEST(JsonValue, MovesLeaveSourceEmpty)
        {
            json source;
            ASSERT_TRUE(json::parse(R"({"a":[1],"b":"xyz"})", source));
            json moved(std::move(source));
            // Only the emptied list is checked. The kind of a value that has been moved from is
            // not part of what is tested here.
            EXPECT_TRUE(source.member_list.empty());  // NOLINT(bugprone-use-after-move)
            EXPECT_EQ(moved.dump(), R"({"a":[1],"b":"xyz"})");

            json text("text");
            json target;
            target = std::move(text);
            EXPECT_TRUE(text.text.empty());  // NOLINT(bugprone-use-after-move)
            EXPECT_EQ(target.text, "text");
        }

        // In both assignments the right side lives inside the left side. The content has to be
        // taken out or copied before the old tree is released, or the assignment would read a
        // destroyed child.
        TEST(JsonValue, AssignFromOwnChild)
        {
            json value;
            ASSERT_TRUE(json::parse(R"([{"a":[1,2]},3])", value));
            value = std::move(value.array_items()[0]);
            EXPECT_EQ(value.dump(), R"({"a":[1,2]})");
            json other;
            ASSERT_TRUE(json::parse(R"({"a":{"b":[true]}})", other));
            // member() returns a reference into other, so this is a copy from inside the value
            // being replaced.
            other = other.member("a");
            EXPECT_EQ(other.dump(), R"({"b":[true]})");
        }

        TEST(JsonValue, SharedNullValueFromManyThreads)
        {
            std::vector<std::thread> threads;
            // Sized before the threads start, so the slots never move. Each thread writes only its
            // own slot, and the joins come before the reads, so no lock is needed.
            std::vector<const json*> seen(8);
            // The json(1) is gone at the end of the statement, but the address stays good because
            // it is that of the shared null value and not of a part of the temporary.
            for (std::size_t i = 0; i < seen.size(); ++i)
                threads.emplace_back([&, i] { seen[i] = &json(1).member("x"); });
            for (auto& t : threads) t.join();
            for (const json* p : seen) EXPECT_EQ(p, &json::null_value());
        }
    }
}
