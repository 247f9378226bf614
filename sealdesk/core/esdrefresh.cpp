#include "sealdesk/core/esdrefresh.h"

#include <mutex>

#include "common/locale.h"
#include "common/pubfunc.h"

namespace seal::station {

EsdRefresh RefreshEsdForDisplay(const DeviceContext& context, const TCommInfoRec& esd, TEsdInformation& info) {
    if (!CheckEsdReachable(context, esd)) {
        std::size_t configured = 0;
        {
            std::lock_guard lock(StationLock());
            configured = context.esds.size();
        }
        // With other ESDs configured the workers must leave this one alone.
        context.state.SetEsdException(esd.EsdNo, 0, configured <= 1 ? 0 : 8, 0);
        return EsdRefresh::Unreachable;
    }
    if (RefreshEsdInfo(context, &info, esd) != 0) {
        LogLine(Text("sGetEsdInfoFail"));
        return EsdRefresh::InfoFailed;
    }
    return EsdRefresh::Done;
}

}  // namespace seal::station
