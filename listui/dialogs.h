// The yes/no question and the sort window.
#pragma once

#include <cstdint>
#include <string_view>

#include "catalog/sorting.h"

namespace zepra {

// ConfirmBox answers: the scan code of Y or N. Callers treat every answer
// but kAnswerNo as yes.
inline constexpr std::uint8_t kAnswerYes = 0x15;
inline constexpr std::uint8_t kAnswerNo = 0x31;

// The questions the list asks (code page 932).
inline constexpr std::string_view kQuitQuestion =  //       ZEPRA を終了しますか?
    "      ZEPRA \x82\xF0\x8F\x49\x97\xB9\x82\xB5\x82\xDC\x82\xB7\x82\xA9?     ";
inline constexpr std::string_view kEditTitle =  //  圧縮ファイルの編集
    " \x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x95\xD2\x8F\x57 ";
inline constexpr std::string_view kEditQuestion =  //    圧縮ファイルを編集しますか?
    "   \x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x95\xD2\x8F\x57\x82\xB5\x82\xDC\x82\xB7\x82\xA9?";
inline constexpr std::string_view kDeleteTitle =  //  圧縮ファイルの削除
    " \x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8D\xED\x8F\x9C ";
inline constexpr std::string_view kDeleteQuestion =  //    圧縮ファイルを削除しますか?
    "   \x88\xB3\x8F\x6B\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8D\xED\x8F\x9C\x82\xB5\x82\xDC\x82\xB7\x82\xA9?";
inline constexpr std::string_view kSelfExtractTitle =  //  自己解凍ファイルの作成
    " \x8E\xA9\x8C\xC8\x89\xF0\x93\x80\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xCC\x8D\xEC\x90\xAC ";
inline constexpr std::string_view kSelfExtractQuestion =  //  自己解凍ファイルを作成しますか?
    " \x8E\xA9\x8C\xC8\x89\xF0\x93\x80\x83\x74\x83\x40\x83\x43\x83\x8B\x82\xF0\x8D\xEC\x90\xAC\x82\xB5\x82\xDC\x82"
    "\xB7\x82\xA9?";

// A window with the title on its top border, the question and the choices
// Y and N (Y highlighted at first).
std::uint8_t ConfirmBox(std::string_view title, std::string_view text);

// The sort window: field N, E, S, D or X, then the direction. 1 when a
// choice was confirmed (mode has been set), 0 on Esc (mode unchanged).
int SortDialog(SortMode& mode);

}  // namespace zepra
