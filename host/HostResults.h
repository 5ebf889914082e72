/*
 * Gives the host's own failures distinct result codes, consecutive from 0x80040101 to 0x8004010A,
 * so that a caller can tell one refusal from another by comparing the value. The constants are
 * inline, so the source files that include them share one definition.
 */
#pragma once

#include "xtra/HostInterface.h"

// Failure codes the host's own services answer with.
inline constexpr TResult HostErrBadValue = static_cast<TResult>(0x80040101);
inline constexpr TResult HostErrTypeMismatch = static_cast<TResult>(0x80040102);
inline constexpr TResult HostErrIndexOutOfRange = static_cast<TResult>(0x80040103);
inline constexpr TResult HostErrPropertyNotFound = static_cast<TResult>(0x80040104);
inline constexpr TResult HostErrBufferTooSmall = static_cast<TResult>(0x80040105);
inline constexpr TResult HostErrUnknownSymbol = static_cast<TResult>(0x80040106);
inline constexpr TResult HostErrKeyNotFound = static_cast<TResult>(0x80040107);
inline constexpr TResult HostErrStreamRefused = static_cast<TResult>(0x80040108);
inline constexpr TResult HostErrEndOfStream = static_cast<TResult>(0x80040109);
inline constexpr TResult HostErrBadArgument = static_cast<TResult>(0x8004010A);
