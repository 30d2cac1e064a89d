// Runs every file of the public JSONTestSuite: y_ files must be read, n_
// files refused, and i_ files either, without a crash. Each accepted document
// must also write out a text that reads back to the same text.
#include "foundation/json.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace morvantel
{
    namespace
    {
        TEST(JsonSuite, EveryParsingCase)
        {
            namespace fs = std::filesystem;
            const fs::path folder = fs::path(MVT_TESTDATA_DIR) / "JSONTestSuite" / "test_parsing";
            std::error_code ec;
            if (!fs::is_directory(folder, ec)) GTEST_SKIP() << "no JSONTestSuite at " << folder;

            int files = 0;
            for (const auto& entry : fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (entry.path().extension() != ".json") continue;
                std::ifstream in(entry.path(), std::ios::binary);
                const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                json value;
                std::string error;
                const bool accepted = json::parse(text, value, &error);
                ++files;
                if (name.starts_with("y_")) {
                    EXPECT_TRUE(accepted) << name << ": " << error;
                } else if (name.starts_with("n_")) {
                    EXPECT_FALSE(accepted) << name;
                }
                if (!accepted) {
                    EXPECT_NE(error.find(" at offset "), std::string::npos) << name;
                    continue;
                }
                const std::string dumped = value.dump();
                json again;
                ASSERT_TRUE(json::parse(dumped, again)) << name << ": " << dumped;
                EXPECT_EQ(again.dump(), dumped) << name;
            }
            EXPECT_GT(files, 0);
        }
    }
}
