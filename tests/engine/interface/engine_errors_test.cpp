/*
 * Puts five dlib error classes through the same template of checks: the message must survive
 * construction, copying and a throw.
 */
#include "engine/interface/engine_errors.h"

#include <gtest/gtest.h>

namespace
{
    template <typename E>
    void check_error_class()
    {
        // An empty message gives way to a fixed text, so what() is not empty here.
        E empty("");
        EXPECT_STREQ(empty.what(), "EUNSPECIFIED");
        E made("inflate_raw(): truncated stream");
        E copy(made);
        EXPECT_STREQ(copy.what(), "inflate_raw(): truncated stream");
        try {
            // Caught through the base class, so E must derive from std::exception.
            throw E("x(): y");
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "x(): y");
        }
    }
}

TEST(engine_errors, every_class_carries_its_message)
{
    check_error_class<dlib::crypto_error>();
    check_error_class<dlib::deflate_error>();
    check_error_class<dlib::zip_error>();
    check_error_class<dlib::xml_error>();
    check_error_class<dlib::pdf_error>();
}
