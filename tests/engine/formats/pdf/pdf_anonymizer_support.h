// An anonymizer for the PDF tests: the engine of the driver tests lends its
// pseudonymizer and a detector to a job, whose anonymizer protects or
// restores; one without a detector builds page text without labels.
#pragma once

#include "engine/formats/pdf/pdf_anonymizer.h"
#include "tests/engine/formats/driver_fixture.h"

#include <memory>

namespace pdf_test
{
    enum class text_mode
    {
        protect,            // with a detector: field labels are read
        without_detector,
        restore,
    };

    struct anonymizer_fixture
    {
        driver_testing::driver_fixture engine;
        std::unique_ptr<dlib::pii_detector> detector = engine.detector();
        document_job job{engine.pseudonymizer(), detector.get()};
        document_job bare_job{engine.pseudonymizer(), nullptr};
        document_report report;

        dlib::pdf_anonymizer make(text_mode mode = text_mode::protect)
        {
            return dlib::pdf_anonymizer(mode == text_mode::without_detector ? bare_job : job, report,
                                        mode == text_mode::restore);
        }

        // The fixture is costly to build: the tests of one program share it.
        static anonymizer_fixture& shared()
        {
            static anonymizer_fixture fixture;
            return fixture;
        }
    };
}
