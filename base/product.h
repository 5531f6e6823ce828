#ifndef PRODUCT_H
#define PRODUCT_H

// The product's names and the maker's texts, in one place. The version is the build's (the
// project version of the top-level build file).
namespace Product
{
// The settings store is kept under these two names.
inline constexpr char Organization[] = "Helvor";
inline constexpr char Application[] = "Marlek Analytics";
inline constexpr char Version[] = MARLEK_VERSION;

inline constexpr char MakerSite[] = "https://www.helvor.example";
inline constexpr char MakerInfoMail[] = "info@helvor.example";
inline constexpr char MakerSupportMail[] = "support@helvor.example";
inline constexpr char ProductPage[] = "https://www.helvor.example/marlek-analytics";
inline constexpr char LegalNotice[] = "&copy; 2009&ndash;2026 Helvor Software Ltd.";
} // namespace Product

#endif
