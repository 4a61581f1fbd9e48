#pragma once
// A colour's stored value as part of a record of its owner's fixed values
// (kv/ArchiveRecord.h): the same bytes as SerializeColorValue and
// CColorInfo::SerializeStoredValue write.
#include "Form/GreyScalePalette.h"
#include "kv/ArchiveRecord.h"

#include <cstdint>

// At most: the version, the dropout colour as a small value, the RGB colour.
inline constexpr int ColorValueRecordSize = 4 + 5 + 4;
// At most: a colour info's own version, then its value.
inline constexpr int ColorInfoRecordSize = 4 + ColorValueRecordSize;

template <int Capacity>
void StoreColorValue(KV::CArchiveRecord<Capacity>& record, const CColorValue& value)
{
    record.Int(0).Small(value.Dropout) << static_cast<std::uint32_t>(value.Rgb);
}

template <int Capacity>
void StoreColorInfoValue(KV::CArchiveRecord<Capacity>& record, const CColorValue& value)
{
    record.Int(0);
    StoreColorValue(record, value);
}
