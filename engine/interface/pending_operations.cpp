// The machinery of the operations whose document, archive, picture and name
// code is not part of this build yet. Each one refuses with a
// message naming what is missing, so that no call returns made-up output.
// A driver that lands replaces its function here.
#include "engine/interface/engine_impl.h"

#include <stdexcept>

namespace morvantel
{
    namespace
    {
        [[noreturn]] void not_built(const char* function, const char* what)
        {
            throw std::runtime_error(std::string(function) + ": " + what +
                                     " is not available in this build of the engine");
        }
    }

    void engine::impl::process_file(std::string_view, const std::string&, const picture_function&,
                                    bool restore, const resolver_function&, std::uint64_t&,
                                    const call_options&, engine_result&) const
    {
        not_built(restore ? "restore" : "anonymize", "the processing of files");
    }

    std::string engine::impl::anonymize_name(std::string_view, const resolver_function&,
                                             std::vector<substitution>&, document_report&) const
    {
        not_built("anonymize_name", "the protection of names");
    }

    std::string engine::impl::restore_name(std::string_view, const resolver_function&,
                                           document_report&) const
    {
        not_built("restore_name", "the restoring of names");
    }

    std::string engine::impl::extract(std::string_view, const std::string&, const std::string&,
                                      std::uint64_t&) const
    {
        not_built("extract", "the reading of archives");
    }
}
