#include "cast/cast_manager.h"

namespace kemra::cast {

Json CastDevice::to_json() const
{
    Json out = Json::object();
    out["id"] = id;
    out["name"] = name;
    out["ip"] = ip;
    out["port"] = port;
    return out;
}

}
