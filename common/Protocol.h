#pragma once
// Names shared by both ends of the wire protocol (docs/protocol.md).
#include <QLatin1StringView>

namespace proto {
inline constexpr int kVersion = 1;
inline constexpr QLatin1StringView kProgId{"Brontide.test"};
inline constexpr QLatin1StringView kClassId{"{BAE26F42-98C5-11D7-9085-0050BAF496DF}"};
inline constexpr quint16 kDefaultPort = 211;

namespace op {
inline constexpr QLatin1StringView Hello{"hello"};
inline constexpr QLatin1StringView GetRecords{"getRecords"};
inline constexpr QLatin1StringView Execute{"execute"};
inline constexpr QLatin1StringView ApplyUpdates{"applyUpdates"};
inline constexpr QLatin1StringView GetProviderNames{"getProviderNames"};
inline constexpr QLatin1StringView GetParams{"getParams"};
inline constexpr QLatin1StringView Call{"call"};
inline constexpr QLatin1StringView Audit{"audit"};
} // namespace op

// Rows per continuation frame of a fetch answer.
inline constexpr int kRowsPerChunk = 4096;
} // namespace proto
