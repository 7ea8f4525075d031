// Records.cpp - hashing of the interface's value types: the members in wire order, an
// optional's presence before its value, a list's length before its items, an enum's case index
// before its payload, and -0.0 as 0.0 so that equal values hash alike.
#include "Hash.hpp"
#include "TovraCore/AiStream.hpp"

#define TOVRA_APP_HASH(T)                                                             \
    std::size_t std::hash<TovraCore::T>::operator()(const TovraCore::T& value) const noexcept { \
        return TovraCore::detail::hashOf(value);                                       \
    }
TOVRA_APP_HASH(AiAction)
TOVRA_APP_HASH(AiAnswer)
TOVRA_APP_HASH(AiCommand)
TOVRA_APP_HASH(AiFlat)
TOVRA_APP_HASH(AiHeader)
TOVRA_APP_HASH(AiImage)
TOVRA_APP_HASH(AiMessage)
TOVRA_APP_HASH(AiModels)
TOVRA_APP_HASH(AiRequest)
TOVRA_APP_HASH(AiTextTail)
TOVRA_APP_HASH(AiUsage)
TOVRA_APP_HASH(AiVar)
TOVRA_APP_HASH(DailyPlan)
TOVRA_APP_HASH(DateNames)
TOVRA_APP_HASH(DecodedDestination)
TOVRA_APP_HASH(DecodedText)
TOVRA_APP_HASH(FileTags)
TOVRA_APP_HASH(FolderTags)
TOVRA_APP_HASH(Moment)
TOVRA_APP_HASH(SearchHit)
TOVRA_APP_HASH(SearchOptions)
TOVRA_APP_HASH(SearchResult)
TOVRA_APP_HASH(TextChange)
TOVRA_APP_HASH(TextEncoding)
TOVRA_APP_HASH(WorkspaceSettings)
TOVRA_APP_HASH(CoreError)
