// SPDX-License-Identifier: MIT
// The ids of the program's own resources, shared by orvessa.rc and the program.
#pragma once

#define OrvessaIcon 1
