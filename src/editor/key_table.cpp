/*
 * Binds key codes to commands in one constant table; RunKeyCommand runs the entry found, and a
 * null result sends the key to EditWithKey instead. Commands that need a fixed argument are
 * wrapped in lambdas without captures, because run is a plain function pointer. The array's size
 * is written out, so a new binding needs it raised too.
 */
#include <array>

#include "editor/editor_commands.h"
#include "editor/tools/cluster_navigation.h"
#include "editor/tools/search.h"
#include "editor/tools/sector_files.h"
#include "editor/tools/sector_owners.h"
#include "editor/views/folder_view.h"

namespace glim2 {
namespace {

// F10 and Alt-X leave the loop before this table is consulted.
constexpr std::array<KeyCommand, 33> kKeyTable = {{
    {kF1, NextHelpPage},
    {kF4, ToggleEditMode},
    {kTab, ToggleEditKind},
    {kUp, MoveUp},
    {kDown, MoveDown},
    {kLeft, MoveLeft},
    {kRight, MoveRight},
    {kCtrlRight, MoveWordRight},
    {kCtrlLeft, MoveWordLeft},
    {kHome, MoveHome},
    {kEnd, MoveEnd},
    {kPgUp, MovePageUp},
    {kPgDn, MovePageDown},
    {kCtrlPgUp, PreviousSector},
    {kCtrlPgDn, NextSector},
    {kShiftF5, GoToCluster},
    {kCtrlF5, GoToFatEntry},
    {kAltF5, FollowFatChain},
    {kF5, GoToSector},
    {kBackspace, StepBack},
    {kAltF9, ConvertNumber},
    {kF9, ViewMenu},
    {kF6, OpenFolderView},
    {kShiftF6, ShowSectorOwner},
    {kF8, NextEncoding},
    {kF3, CopySector},
    {kCtrlF3, PasteSector},
    {kF7, [](Program& p) { StartSearch(p, false); }},
    {kShiftF7, [](Program& p) { StartSearch(p, true); }},
    {kShiftF2, WriteSectorBack},
    {kF2, [](Program& p) { SaveSectors(p, false); }},
    {kAltF2, [](Program& p) { SaveSectors(p, true); }},
    {kCtrlF2, LoadSectors},
}};

}  // namespace

// The result points into the static table, so it stays valid for the whole run and is not the
// caller's to free.
const KeyCommand* FindKeyCommand(KeyCode key) {
  for (const KeyCommand& command : kKeyTable)
    if (command.key == key) return &command;
  return nullptr;
}

}  // namespace glim2
