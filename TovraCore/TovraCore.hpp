// TovraCore.hpp - the typed interface of the core library: the only way into it.
#pragma once

#include "AiStream.hpp"
#include "Async.hpp"
#include "CancelToken.hpp"
#include "CoreError.hpp"
#include "Functions.hpp"
#include "Records.hpp"
#include "RopeMirror.hpp"
