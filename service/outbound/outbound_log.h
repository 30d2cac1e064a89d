// Where the outbound components write their log lines until the service
// hands them its log: a level and the whole line ("certificates: ...").
#pragma once

#include <functional>
#include <string>

namespace morvantel
{
    enum class outbound_log_level { info, warning, error };

    // An empty sink drops the lines.
    using outbound_log_sink = std::function<void(outbound_log_level, const std::string&)>;

    inline void write_outbound_log(const outbound_log_sink& sink, outbound_log_level level, const std::string& line)
    {
        if (sink) sink(level, line);
    }
}
