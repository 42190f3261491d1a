// SPDX-License-Identifier: MIT
// The window's controls, each identified by its name; shared by the layout script and
// the program.
#pragma once

#define Form1 100
#define Label1 101
#define Label2 102
#define Label3 103
#define Label4 104
#define Label5 105
#define Label6 106
#define Label7 107
#define Label8 108
#define Label9 109
#define Label10 110
#define Label11 111
#define Label12 112
#define Label13 113
#define Label14 114
#define Label15 115
#define Label16 116
#define Label17 117
#define Label18 118
#define Label19 119
#define Label20 120
#define Panel1 121
#define Panel2 122
#define Panel3 123
#define Panel4 124
#define ProgressBar1 125
#define OrvessaIcon 1
