#pragma once

namespace velmora::product
{

// The product's name and its addresses, kept in one place. The addresses are placeholders on a
// reserved domain until the product has a home of its own.
inline constexpr char title[] = "Velmora";
inline constexpr char caption[] = "Velmora 1.1.9";
inline constexpr char webAddress[] = "https://velmora.example/";
inline constexpr char supportAddress[] = "support@velmora.example";

// The accepted input extensions, and the output formats offered.
inline constexpr char AudioExtList[] =
    "*.WAV;*.MP3;*.WMA;*.AAC;*.AC3;*.FLAC;*.M4A;*.MKA;*.MP2;*.OGG;*.RA;*.AIF;*.AIFF;*.AIFC;*.AU;";

// The messages that both faces, the window and velmora-cli, give in the same words.
inline constexpr char noFilesMessage[] = "Please add files at first!";
inline constexpr char encoderErrorMessage[] = "Client program error! "; // then the failure code
inline constexpr char completedMessage[] = "The process completed successfully";

} // namespace velmora::product
