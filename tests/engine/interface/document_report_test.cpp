/*
 * Checks the JSON that a document_report turns into, mostly by comparing the whole dump, so member
 * names, their order and the members left out are all pinned. Each test fills its own report
 * through count(), add_note() and the public fields, then calls to_json(). Repeated notes and
 * repeated substitutions are treated differently, which the second test shows side by side.
 */
#include "engine/interface/document_report.h"

#include <gtest/gtest.h>

TEST(document_report, empty_report)
{
    const document_report report;
    EXPECT_EQ(report.to_json().dump(),
              "{\"values\":{},\"total\":0,\"removed\":[],\"notes\":[],\"tags_restored\":0,"
              "\"tags_rejected\":0,\"dates_shifted\":0,\"substitutes\":0,"
              "\"substitutes_restored\":0,\"pictures_removed\":0,\"dropped\":[]}");
}

TEST(document_report, counts_lists_and_encoding)
{
    document_report report;
    // These four fields are set but must not show in the dump, unlike the encoding, which appears
    // once it is set.
    report.format = "txt";
    report.operation = "anonymize";
    report.key_fingerprint = "0123456789ab";
    report.text_runs = 3;
    report.count(KIND_PERSON);
    report.count(KIND_EMAIL);
    report.count(KIND_PERSON);
    report.count(KIND_PERSON);
    // A number that is no known kind is counted under "NONE" and still enters the total: 3 + 1 + 1
    // + 1 = 6.
    report.count(99);
    report.count(KIND_ADDRESS);
    report.tags_restored = 2;
    report.tags_rejected = 1;
    report.dates_shifted = 4;
    report.removed.push_back("word/media/image1.png");
    report.add_note("text decoded as Windows-1252 and written back in that encoding");
    // The same note twice is listed once.
    report.add_note("text decoded as Windows-1252 and written back in that encoding");
    report.add_note("second \"note\"");
    report.substitutions.push_back({"Paul Martin", "[[PERSON:x#abc]]", true});
    // An identical pair still counts, so "substitutes" is 2.
    report.substitutions.push_back({"Paul Martin", "[[PERSON:x#abc]]", true});
    report.substitutes_restored = 5;
    report.pictures_removed = 6;
    report.encoding = "windows-1252";
    EXPECT_EQ(report.to_json().dump(),
              "{\"values\":{\"ADDRESS\":1,\"EMAIL\":1,\"NONE\":1,\"PERSON\":3},\"total\":6,"
              "\"removed\":[\"word/media/image1.png\"],"
              "\"notes\":[\"text decoded as Windows-1252 and written back in that encoding\","
              "\"second \\\"note\\\"\"],\"tags_restored\":2,\"tags_rejected\":1,"
              "\"dates_shifted\":4,\"substitutes\":2,\"substitutes_restored\":5,"
              "\"pictures_removed\":6,\"dropped\":[],\"encoding\":\"windows-1252\"}");
}

TEST(document_report, large_counts_stay_exact_integers)
{
    document_report report;
    // A double would round this to 9007199254740992, so a count passing through one would show
    // here.
    report.values["DATE"] = 9007199254740993ull;  // 2^53 + 1
    const std::string text = report.to_json().dump();
    EXPECT_NE(text.find("\"DATE\":9007199254740993"), std::string::npos) << text;
    EXPECT_NE(text.find("\"total\":9007199254740993"), std::string::npos) << text;
}
