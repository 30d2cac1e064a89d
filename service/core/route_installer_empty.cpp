// No route yet: every request is answered 404 by the server itself.
#include "service/core/route_installer.h"

namespace morvantel
{
    void install_routes(httplib::Server&, service&) {}
}
