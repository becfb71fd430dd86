// SPDX-License-Identifier: GPL-3.0-or-later
#include "Logarithm.h"

#include <mpfr.h>

#include <bit>

#include "ExtendedDetail.h"
#include "Failures.h"

// y * log2(x), y = log10(2) rounded to 64 bits, for x = m * 2^e.
//
// Reduction. m is taken to [0.75, 1.5) (halved, with e + 1, when it is 1.5
// or more), so that x near 1 from either side has e = 0 and the result is
// small only when log2(m) is. k = floor(256 m) picks r_k, the reciprocal of
// the middle of [k/256, (k+1)/256) with 24 fraction bits (exactly 1 for the
// two intervals next to 1). z = m r_k - 1 is exact (88 fraction bits), and
// |z| <= 2^-8. Then log2(x) = e + T_k + log2(1 + z), T_k = -log2(r_k), and
// log2(1 + z) = z Q(z), Q(z) = sum_{n=1..15} (-1)^(n+1) z^(n-1) / (n ln 2).
//
// Error bound, relative to the exact y * log2(x), step by step:
// 1. Q: the series' remainder is below 2^-120 / (16 ln 2) / (1 - 2^-8)
//    < 2^-123.5; the coefficients err by 2^-127 each and each Horner step
//    truncates by at most 2^-126, both damped by |z| <= 2^-8 at every later
//    step: < 2^-126.0 and 2^-127.0 in all. The tail (terms 9 to 15) in 62
//    fraction bits errs by less than 4 * 2^-62 (z cut to 62 bits, the
//    rounded coefficients, the truncations) before z^8 <= 2^-64 damps it:
//    < 2^-124. Q >= 1.43, so Q errs by less than 2^-123.1 relative.
// 2. L = z Q: z is exact, the 128-bit product truncates by < 2^-127:
//    L errs by < 2^-123.0 relative, and |L| < 1.45 * 2^-8.
// 3. T_k + L (T_k = 0 for the two intervals next to 1, where the sum is L):
//    T_k errs by 2^-128, L by < 2^-130.4 absolute, the sum truncates by one
//    unit of T_k's last bit, < 2^-127 |T_k|. |T_k| >= 0.0084 > 1.5 |L|,
//    so the sum is at least 0.0056 > 2^-7.5 and errs by < 2^-120.3 relative.
// 4. e + (T_k + L): with e != 0 the sum is at least 0.415 in magnitude
//    (m' in [0.75, 1.5)), so an absolute error below 2^-126.8 and a
//    truncation below 2.5 * 2^-127 relative stay below 2^-124.5.
// 5. The product with y (64 bits, exact) truncates by < 2^-127.
// In all, the approximation errs by less than 2^-120.2 relative. The
// rounding test assumes 2^-115 (kErrorBits), and a test measures the worst
// error over ten million arguments and fails above 2^-116.
//
// Powers of two (log2(x) = e exactly) are rounded from the exact product.

namespace ext {
namespace logarithm {
namespace {

using detail::Int128;
using detail::kBias;
using detail::kLeadingBit;
using detail::LeadingZeros;
using detail::Uint128;

// -log2(r_k) with 127 fraction bits, from MPFR at 400 bits, rounded to nearest.
constexpr Fixed128 kLogOfReciprocals[kLastIndex - kFirstIndex + 1] = {
    {0xCB5B0087AE2AC2E7, 0x2A38E101C6DC0CE7}, // 192
    {0xCC4FF2627E636C8A, 0x80042BE1FE86B12B}, // 193
    {0xCD43A0D2BCC464F8, 0x548E1231646A5B62}, // 194
    {0xCE360F99FCBA3D01, 0xDA17AA0351A770D1}, // 195
    {0xCF27418829690C8E, 0xD8324340B2EE9E13}, // 196
    {0xD0173A1FF88A3D2F, 0x99A6986D8A8C800E}, // 197
    {0xD105FC7C67934C85, 0xD2ACD57C4980E4F9}, // 198
    {0xD1F38BDD4935E378, 0x78676C7E1D5BD8D5}, // 199
    {0xD2DFEB16E29BF26E, 0xC73C03DC970B8E1D}, // 200
    {0xD3CB1D1FE713123E, 0xAC8CCC6938A970D4}, // 201
    {0xD4B52511B38B1C35, 0x703F2A184550F330}, // 202
    {0xD59E0628889D7340, 0xE39B3CF139BFB6DE}, // 203
    {0xD685C29CBB2F8F9F, 0x30E74D437D1B4DF7}, // 204
    {0xD76C5DECA7A0CE46, 0x34A65EE7B67C6CC0}, // 205
    {0xD851DA9049101B07, 0x304525CA5ACC1F14}, // 206
    {0xD9363B1D93413829, 0xD106FFDB277A1460}, // 207
    {0xDA1982DF0C938490, 0xD6DC97E0CB97A285}, // 208
    {0xDAFBB4A95CCE03A8, 0xE62E3DCA3621AB77}, // 209
    {0xDBDCD2400AB8CDAD, 0x429381F748B7C36D}, // 210
    {0xDCBCDEB0B7C39768, 0xAC31E93974CAD4BC}, // 211
    {0xDD9BDC8EA95F2270, 0x4896151CA72A06A5}, // 212
    {0xDE79CE895D2787AD, 0x93D21DCA69377B3C}, // 213
    {0xDF56B6D1FAB6A95E, 0xF0B125FE46E8F8C1}, // 214
    {0xE032984ECA569F41, 0x0D75AAC6FBB61CCA}, // 215
    {0xE10D7566A2D20D42, 0xDEBFE373978D6EAC}, // 216
    {0xE1E74FFD779175EB, 0xA6BF281F57754163}, // 217
    {0xE2C02AAC205C7119, 0xB16DEF2720D53D15}, // 218
    {0xE3980825C647E07A, 0x55255C48DFD9AB91}, // 219
    {0xE46EE9F9ED208532, 0x12AE14349C0823B1}, // 220
    {0xE544D30C7FB809CA, 0xF37F4C545B196FC2}, // 221
    {0xE619C5BBAB9E91B3, 0xA52618048C94E6DE}, // 222
    {0xE6EDC3DC69EC9365, 0xC59283C04B617138}, // 223
    {0xE7C0CFFAE9CF65CD, 0x413E6974EA9F4661}, // 224
    {0xE892EB7650886993, 0xAAC17477593615C7}, // 225
    {0xE96419072EFE7D42, 0xCFAAFA6C316DCA46}, // 226
    {0xEA345ADA8790AA0A, 0x98E2FBB659D3AAE4}, // 227
    {0xEB03B28E530D6212, 0xA77B0932361BC596}, // 228
    {0xEBD2231EAAC93344, 0x472F18A361CC70CD}, // 229
    {0xEC9FAD077E853C7A, 0x4835E8C34A26178A}, // 230
    {0xED6C541532D23DD0, 0x62555F1B4230ADBD}, // 231
    {0xEE381841EE9D9E3C, 0xCA2F94B6E9ADE458}, // 232
    {0xEF02FD854B6C1E7D, 0x4CC0B95BB9CFFF4F}, // 233
    {0xEFCD03FC36695201, 0x6350D6F100D8B91E}, // 234
    {0xF0962F200EC4FCD1, 0x833CB4F927DBF15A}, // 235
    {0xF15E7FD9661506B4, 0x613E9BFA7F2DD3F3}, // 236
    {0xF225F7CA473DA155, 0x8B45EC9389ED8F35}, // 237
    {0xF2EC9951EBC5F826, 0x299060BC937AC009}, // 238
    {0xF3B26636EA1C2453, 0x72A01A86F5562082}, // 239
    {0xF47760512F1CD590, 0x6CF9895B1A6F7F68}, // 240
    {0xF53B88DBE1E636E2, 0xF72DBEB23DD16575}, // 241
    {0xF5FEE27EA83006EE, 0x7F98128EE7646CA0}, // 242
    {0xF6C16DE6B6C475F8, 0x66AF9C01ECAEE41A}, // 243
    {0xF7832D2DEF61BBD8, 0xCB2898FC8EA8B661}, // 244
    {0xF84421CEE8191826, 0x03767A026A2DD6B9}, // 245
    {0xF9044E0505D2D102, 0x04E38A6D3B169FA3}, // 246
    {0xF9C3B2B893751CC5, 0xC5868DD0A5E325B6}, // 247
    {0xFA825191641B6CDC, 0xFBDF5E841354E011}, // 248
    {0xFB402CFA831DDBBC, 0x7FBA914EEFE94226}, // 249
    {0xFBFD4607CBF72D4C, 0x6DC11180B7DC1C8A}, // 250
    {0xFCB99DD99DFBE30F, 0x91828182322AB916}, // 251
    {0xFD75370937A76FE2, 0x0465AAB7C5B32B9F}, // 252
    {0xFE301166D4F4B598, 0x344CB4DBD8EEB144}, // 253
    {0xFEEA305F93E7C4F6, 0x473209DEC6F90DCF}, // 254
    {0x0000000000000000, 0x0000000000000000}, // 255
    {0x0000000000000000, 0x0000000000000000}, // 256
    {0x011430261185B762, 0xFAD23E818EB85B44}, // 257
    {0x01CB6BE25F9F1B65, 0x1CA0A2BB110B4E16}, // 258
    {0x0281F2B941D7E210, 0x14745272CF4C3879}, // 259
    {0x0337C6434F02B57A, 0xBB50E69E6C33D48B}, // 260
    {0x03ECE6AD10A9AF76, 0x1818223AB996C66E}, // 261
    {0x04A15662A132E1CC, 0x45F004EB77BF384C}, // 262
    {0x055516642D796E48, 0x57497F56461375A7}, // 263
    {0x060827BC65577412, 0x68639578DBAA8B3F}, // 264
    {0x06BA8CFF93DF800F, 0xFD53730DC8F8544B}, // 265
    {0x076C45D17593FF44, 0x2B033B1A05E3CDC3}, // 266
    {0x081D541D92D15AC2, 0x4B40C889611D2CEE}, // 267
    {0x08CDB9DD1471492F, 0x1D050B2D00AE1239}, // 268
    {0x097D77920368C1CA, 0x09C7E76C1171A0EF}, // 269
    {0x0A2C8E897F845DE1, 0xBFBBB88C961075CB}, // 270
    {0x0ADB001B8FB60E98, 0xAE2EC7A4007BED47}, // 271
    {0x0B88CDAB2F596921, 0x020E82EB08CE7E55}, // 272
    {0x0C35F7E1115BD12C, 0x7C985736A79E6397}, // 273
    {0x0CE280FA194B59DE, 0x8DECDF5F679A6299}, // 274
    {0x0D8E68ECF68E7274, 0x1D97F10E5CBAC508}, // 275
    {0x0E39B144A20DC248, 0xC3C0F2D305BAB393}, // 276
    {0x0EE45B9747E6F42B, 0xE5E01FAF2C1FADB5}, // 277
    {0x0F8E68BD6E1E917C, 0x73206F1622EBBCD4}, // 278
    {0x1037DA61A0B0141F, 0x9B66281B8CBCABE8}, // 279
    {0x10E0B0A514C6C9A1, 0x24A039BA05EB2E5C}, // 280
    {0x1188EC79AAEA2F00, 0x20A83F583F268B12}, // 281
    {0x123090715D3B4430, 0x8F28FCC9CB650F37}, // 282
    {0x12D79CC6FE61FFA8, 0xFC9FBFF97EEDB58B}, // 283
    {0x137E11BB1DCC115E, 0x9E3319D965CECE72}, // 284
    {0x1423F1FDE7B59F07, 0xEB6BA5F74C3D56FE}, // 285
    {0x14C93D1357D8FB84, 0x20D310B0CCD18C26}, // 286
    {0x156DF4F08C80ABDE, 0x6A1C757A7E0D2D57}, // 287
    {0x16121AC633147652, 0xB70B9303A7340293}, // 288
    {0x16B5AEFCF68D84AB, 0xC444A896F9C87B21}, // 289
    {0x1758B2D50816AC01, 0xC22580F7F024A7FB}, // 290
    {0x17FB26C53824767A, 0x3FC10F94141760F8}, // 291
    {0x189D0CF05FEB5F4B, 0xCE593ED9F3FBB8DF}, // 292
    {0x193E65DDC47AF5CB, 0xB24993348CE72AB6}, // 293
    {0x19DF314658E34E94, 0x10ABB65ACFF78CC8}, // 294
    {0x1A7F723AF62FFE9C, 0x11A051C818EEDF25}, // 295
    {0x1B1F27ADE6E91CEB, 0x325AC69D97554249}, // 296
    {0x1BBE53EC4F6ADA0D, 0x4BA2A8F015BD242F}, // 297
    {0x1C5CF7A0B49ECACC, 0xEBDB27B602B797D8}, // 298
    {0x1CFB137BE3E2F95B, 0x5AFCB2F3ADAFAEF9}, // 299
    {0x1D98A834FB235283, 0x535E58B5BAE65565}, // 300
    {0x1E35B68970D13764, 0xF0CEBE6E17A9A23D}, // 301
    {0x1ED2401750DFF938, 0x52EBEDB40AC3FB66}, // 302
    {0x1F6E45AB0429AF8E, 0xBA900BB6AD926703}, // 303
    {0x2009C73BBCB020B5, 0xF10D4A7388303835}, // 304
    {0x20A4C67CFF2EFC18, 0xD4E68BF6B106F9D3}, // 305
    {0x213F444E99A7045D, 0x870EAA1694C03151}, // 306
    {0x21D94196DFBBE790, 0xC50F878A15FAA264}, // 307
    {0x2272BE6428A7E040, 0x65200B8D7C5B45B1}, // 308
    {0x230BBBA7BE813029, 0xE0B934AC2756DC05}, // 309
    {0x23A43B39806AE3E2, 0x4A7EBB4145B0CECB}, // 310
    {0x243C3D396B418F46, 0xFDC1E77DFE91FACA}, // 311
    {0x24D3C2ACAD027B8F, 0xC29B779866DD3468}, // 312
    {0x256ACBBCFDBACD1D, 0x0C02AF748C2CCE26}, // 313
    {0x2601597AC4E8A9AE, 0x3D87256F95ED07FA}, // 314
    {0x26976CFD2558242E, 0x7530F5822546C4AE}, // 315
    {0x272D0762035F9F45, 0x59799E720EB3B206}, // 316
    {0x27C228E903E39678, 0xF3230D9EAAFDFFE0}, // 317
    {0x2856D1D5B6D7E563, 0xF22BA9BC9492A40F}, // 318
    {0x28EB043C8E1BED39, 0xAD8D8F3E4371E052}, // 319
    {0x297EBF862460B33D, 0x57EF797213B2344E}, // 320
    {0x2A1204EC01E0A6D2, 0x1DA9B7D737934FBB}, // 321
    {0x2AA4D5AE93CB4E06, 0xA1D80D4188A8AB2F}, // 322
    {0x2B37322BD6BDC080, 0xA0F9B1E20E9945FE}, // 323
    {0x2BC919DBC0EEA53B, 0xE1942D49EC672A0F}, // 324
    {0x2C5A8FE2AA80C8BD, 0x21AAC6E0C980A4A1}, // 325
    {0x2CEB92D81224ED36, 0x25D6556B2F7A4DCD}, // 326
    {0x2D7C2502C5B4DEBB, 0x9A84A83A4B087DC4}, // 327
    {0x2E0C45EC9796C35B, 0xFD410F6EC3B3A67E}, // 328
    {0x2E9BF6FBFD619E6F, 0x9ED607072B4900C1}, // 329
    {0x2F2B38B01437D61E, 0xDBE1DE9462939F99}, // 330
    {0x2FBA0A9D0A639398, 0x36C72EB9205CFDAC}, // 331
    {0x30486F27ED4958F2, 0x8E528066F880ACBF}, // 332
    {0x30D665EE15929F08, 0x0C55CCCC0BC59131}, // 333
    {0x3163F070CE14217D, 0x56C4F2E3C1D53981}, // 334
    {0x31F10E5482B8D810, 0x7BE9CF1909EF1278}, // 335
    {0x327DC1247D7A71CD, 0xAC9EC2955D53AE6C}, // 336
    {0x330A088C4FD6EE62, 0x32918F11DD6AD2E2}, // 337
    {0x3395E62154F96D0B, 0x6012573D77006B30}, // 338
    {0x3421599655BB4A4E, 0xA401B49DD5F2491D}, // 339
    {0x34AC648ACFFDD9DF, 0x05CA51CF51750987}, // 340
    {0x353706B8D538F65E, 0xA3F900D5E83EE69B}, // 341
    {0x35C141CA17067126, 0xC5A1042272A655A5}, // 342
    {0x364B148837D45E9C, 0x73C44417055936F9}, // 343
    {0x36D4819D848F13A8, 0x0BA2272E9EF326A6}, // 344
    {0x375D88D2D1B70B62, 0x391A28202410AF5C}, // 345
    {0x37E629F284965FE0, 0xE89D6345F98D5CBF}, // 346
    {0x386E66BDED4D6B08, 0xFBEFE705101D656A}, // 347
    {0x38F63F06F2589F50, 0xAF15DBCFD866CE70}, // 348
    {0x397DB39D32EAD19A, 0x1AE8526AFAFCA8AD}, // 349
    {0x3A04C554D0E8CB8F, 0x50F308013A859858}, // 350
    {0x3A8B75067496CBE9, 0xA1C5C9130337CD83}, // 351
    {0x3B11C29109D21963, 0x290672FA42741F35}, // 352
    {0x3B97ADD527606EE6, 0x65DF1C89C424D997}, // 353
    {0x3C1D38B481ECC674, 0x11A502B25FE238E5}, // 354
    {0x3CA26417D4F61B91, 0x8B180BAA526646C4}, // 355
    {0x3D272EEA21DA7C6B, 0xFA7D08932D5F4D99}, // 356
    {0x3DAB9A1903770FD6, 0x15C8BBB59CE83ADE}, // 357
    {0x3E2FA7994DBE2CF0, 0x7FF60B3CB7F899B3}, // 358
    {0x3EB3565D601C26ED, 0x93F11C36EDE74270}, // 359
    {0x3F36A75E91529931, 0xBB5531355827900C}, // 360
    {0x3FB99B9AE08B4698, 0xA09F950B777C970A}, // 361
    {0x403C330F7B71DCC0, 0xE33497B739E50B2F}, // 362
    {0x40BE6EC19168C435, 0x37D7CD7AC5731780}, // 363
    {0x41404EB4152A8DD8, 0x7DF24E23B07CEA68}, // 364
    {0x41C1D2EBCB86F3BC, 0xAEA18FD21E05996E}, // 365
    {0x4242FD800DC85854, 0x32D11995D8EBDD4F}, // 366
    {0x42C3CD74896C575E, 0xD500792E34220362}, // 367
    {0x434443DF86415859, 0xEEC52F8DFED01FAC}, // 368
    {0x43C461DC0C81191B, 0x45601EE0B0E9C49E}, // 369
    {0x4444267362E4B7D5, 0xC93B4A9F38A93A6D}, // 370
    {0x44C392C5C6EB0E4B, 0x0562E475FF73379D}, // 371
    {0x4542A6EB8B241E2C, 0xDCEF1DBB35B5DBA6}, // 372
    {0x45C16519C3AA6607, 0xCCCC112FECBD81A8}, // 373
    {0x463FCB54A149CD15, 0xC215FDE2670DCCD4}, // 374
    {0x46BDDCE6D213B869, 0x100D76328196DD33}, // 375
    {0x473B96C816A68723, 0x91B4D56BC6E16482}, // 376
    {0x47B8FC4B5515E3EA, 0xFE56A7B319FA2211}, // 377
    {0x48360C89F281948F, 0xE387B7AD31F78C3D}, // 378
    {0x48B2C8BFEA687A3F, 0x27EFDC57E9CF8C59}, // 379
    {0x492F311B9CB8994D, 0xF11B075644D8DC9C}, // 380
    {0x49AB44BA34EA0B50, 0x49754F268D5647AE}, // 381
    {0x4A2705F3BA790376, 0x2E292E2E83C01AD0}, // 382
    {0x4AA274FEB62C27A5, 0x18B56F47572E4F09}, // 383
};

// (-1)^(n+1) / (n ln 2) with 126 fraction bits, n = 1 .. 15, from MPFR.
constexpr Fixed128 kCoefficients[15] = {
    {0x5C551D94AE0BF85D, 0xDF43FF68348E9F44}, // 1/(1 ln 2)
    {0xD1D57135A8FA03D1, 0x105E004BE5B8B05E}, // -1/(2 ln 2)
    {0x1EC709DC3A03FD74, 0x9FC15522BC2F8A6C}, // 1/(3 ln 2)
    {0xE8EAB89AD47D01E8, 0x882F0025F2DC582F}, // -1/(4 ln 2)
    {0x12776C50EF9BFE79, 0x2CA73314D74FB974}, // 1/(5 ln 2)
    {0xF09C7B11E2FE0145, 0xB01F556EA1E83ACA}, // -1/(6 ln 2)
    {0x0D30BB153D6F6C9F, 0xB22E490EE2EFCD9C}, // 1/(7 ln 2)
    {0xF4755C4D6A3E80F4, 0x44178012F96E2C17}, // -1/(8 ln 2)
    {0x0A42589EBE01547C, 0x354071B63EBA8379}, // 1/(9 ln 2)
    {0xF6C449D7883200C3, 0x69AC667594582346}, // -1/(10 ln 2)
    {0x0864D424CA011694, 0x2B91D166906A0E7B}, // 1/(11 ln 2)
    {0xF84E3D88F17F00A2, 0xD80FAAB750F41D65}, // -1/(12 ln 2)
    {0x071A3D5A34C5D807, 0x388F13A58DE39619}, // 1/(13 ln 2)
    {0xF967A275614849B0, 0x26E8DB788E881932}, // -1/(14 ln 2)
    {0x0627CEC5A533FF7D, 0xB98D1106F26FE87C}, // 1/(15 ln 2)
};

constexpr Int128 Signed(Fixed128 f) { return Int128((Uint128(f.high) << 64) | f.low); }

// The coefficients with 62 fraction bits, rounded, for the series' tail.
struct ShortCoefficients {
    std::int64_t values[15];
    constexpr ShortCoefficients() : values()
    {
        for (int n = 0; n < 15; ++n)
            values[n] = std::int64_t((Signed(kCoefficients[n]) + (Int128(1) << 63)) >> 64);
    }
    constexpr std::int64_t operator[](int n) const { return values[n]; }
};
constexpr ShortCoefficients kShortCoefficients;

struct Product256 {
    Uint128 high, low;
};

Product256 Multiply(Uint128 a, Uint128 b)
{
    const auto a0 = std::uint64_t(a), a1 = std::uint64_t(a >> 64);
    const auto b0 = std::uint64_t(b), b1 = std::uint64_t(b >> 64);
    const Uint128 p00 = Uint128(a0) * b0;
    const Uint128 p01 = Uint128(a0) * b1;
    const Uint128 p10 = Uint128(a1) * b0;
    const Uint128 p11 = Uint128(a1) * b1;
    const Uint128 middle = (p00 >> 64) + std::uint64_t(p01) + std::uint64_t(p10);
    return {p11 + (p01 >> 64) + (p10 >> 64) + (middle >> 64), (middle << 64) | std::uint64_t(p00)};
}

Uint128 Magnitude(Int128 v) { return v < 0 ? Uint128(0) - Uint128(v) : Uint128(v); }

// z q / 2^88, truncated towards zero; |z| < 2^81 and the result below 2^120.
Int128 MultiplyShift88(Int128 z, Int128 q)
{
    const Product256 p = Multiply(Magnitude(z), Magnitude(q));
    const auto shifted = Int128((p.high << 40) | (p.low >> 88));
    return (z < 0) != (q < 0) ? -shifted : shifted;
}

// (-1)^negative * significand * 2^exponent, the significand's leading bit
// at bit 127; the operations truncate.
struct Wide {
    bool negative;
    int exponent;
    Uint128 significand;
};

// v / 2^fractionBits exactly; v != 0.
Wide FromFixed(Int128 v, int fractionBits)
{
    const Uint128 magnitude = Magnitude(v);
    const int shift = LeadingZeros(magnitude);
    return {v < 0, -fractionBits - shift, magnitude << shift};
}

Wide Multiply(const Wide &a, const Wide &b)
{
    const Product256 p = Multiply(a.significand, b.significand);
    const bool top = (p.high >> 127) != 0;
    const Uint128 significand = top ? p.high : (p.high << 1) | (p.low >> 127);
    return {a.negative != b.negative, a.exponent + b.exponent + (top ? 128 : 127), significand};
}

// Never a zero sum here (see the bound above).
Wide Add(Wide a, Wide b)
{
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
        const Wide larger = b;
        b = a;
        a = larger;
    }
    const int shift = a.exponent - b.exponent;
    const Uint128 aligned = shift >= 128 ? 0 : b.significand >> shift;
    if (a.negative == b.negative) {
        const Uint128 sum = a.significand + aligned;
        if (sum < a.significand) // carried out of bit 127
            return {a.negative, a.exponent + 1, (sum >> 1) | (Uint128(1) << 127)};
        return {a.negative, a.exponent, sum};
    }
    const Uint128 difference = a.significand - aligned;
    const int normalize = LeadingZeros(difference);
    return {a.negative, a.exponent - normalize, difference << normalize};
}

// a * y with y = log10(2) in 64 bits: the top 128 bits of a 192-bit product.
Wide MultiplyByLog10Of2(const Wide &a)
{
    const Uint128 low = Uint128(std::uint64_t(a.significand)) * kLog10Of2;
    const Uint128 high = Uint128(std::uint64_t(a.significand >> 64)) * kLog10Of2 + (low >> 64);
    // a's significand is at least 2^127 and y's at least 2^63: high >= 2^126
    const bool top = (high >> 127) != 0;
    const Uint128 significand = top ? high : (high << 1) | (std::uint64_t(low) >> 63);
    return {a.negative, a.exponent - 65 + (top ? 64 : 63), significand};
}

constexpr std::uint32_t ReciprocalOf(int k)
{
    if (k == 255 || k == 256)
        return 1u << 24;
    return std::uint32_t(((std::uint64_t(1) << 34) / std::uint64_t(2 * k + 1) + 1) / 2); // 2^33 / (2k + 1), rounded
}

// log10(2) rounded to nearest in the extended format, for the MPFR path.
struct Log10Of2Mpfr {
    mpfr_t value;
    Log10Of2Mpfr()
    {
        mpfr_init2(value, 64);
        mpfr_set_uj_2exp(value, kLog10Of2, -65, MPFR_RNDN);
    }
    ~Log10Of2Mpfr() { mpfr_clear(value); }
};

const mpfr_t &Log10Of2Value()
{
    static const Log10Of2Mpfr constant;
    return constant.value;
}

// A nonzero value of at most 64 significant bits, far inside the normal
// extended range (a logarithm lies between 2^-66 and 5000 in magnitude).
Extended FromMpfr64(const mpfr_t value)
{
    mpfr_t scaled;
    mpfr_init2(scaled, 64);
    const mpfr_exp_t exponent = mpfr_get_exp(value); // value = 0.1xxx * 2^exponent
    mpfr_mul_2si(scaled, value, 64 - exponent, MPFR_RNDN);
    mpfr_abs(scaled, scaled, MPFR_RNDN);
    const auto significand = std::uint64_t(mpfr_get_uj(scaled, MPFR_RNDN));
    mpfr_clear(scaled);
    return FromBits(std::uint16_t((mpfr_sgn(value) < 0 ? 0x8000 : 0) | (int(exponent) - 1 + kBias)), significand);
}

} // namespace

std::span<const Fixed128> LogOfReciprocals() { return kLogOfReciprocals; }
std::span<const Fixed128> SeriesCoefficients() { return kCoefficients; }
std::uint32_t Reciprocal(int k) { return ReciprocalOf(k); }

namespace {

// The approximation of an unpacked argument, for Fast, which has it already.
Approximation ApproximateUnpacked(const detail::Unpacked &u)
{
    // x = m * 2^e with m * 2^64 in [0.75 * 2^64, 1.5 * 2^64)
    int e = u.exponent + 63;
    Uint128 m = Uint128(u.significand) << 1;
    if (u.significand >= 0xC000000000000000) {
        m >>= 1;
        ++e;
    }
    const int k = int(m >> 56);
    const Int128 z = Int128(m * ReciprocalOf(k)) - (Int128(1) << 88);

    // Horner from the highest term. Terms 9 to 15 are damped by z^8 <= 2^-64
    // at the end, so 64 bits with 62 fraction bits carry them; terms 1 to 8
    // take 126 fraction bits.
    const auto z62 = std::int64_t(z >> 26);
    std::int64_t tail = kShortCoefficients[14];
    for (int n = 13; n >= 8; --n)
        tail = kShortCoefficients[n] + std::int64_t((Int128(z62) * tail) >> 62);
    Int128 q = Int128(tail) << 64;
    for (int n = 7; n >= 0; --n)
        q = Signed(kCoefficients[n]) + MultiplyShift88(z, q);

    Wide sum = Multiply(FromFixed(z, 88), FromFixed(q, 126));
    if (ReciprocalOf(k) != 1u << 24)
        sum = Add(FromFixed(Signed(kLogOfReciprocals[k - kFirstIndex]), 127), sum);
    if (e != 0)
        sum = Add(FromFixed(e, 0), sum);
    const Wide result = MultiplyByLog10Of2(sum);
    return {result.negative, result.exponent, std::uint64_t(result.significand >> 64), std::uint64_t(result.significand)};
}

} // namespace

Approximation Approximate(Extended x) noexcept { return ApproximateUnpacked(detail::Unpack(x)); }

std::optional<Extended> Fast(Extended x, std::uint64_t margin) noexcept
{
    const detail::Unpacked u = detail::Unpack(x);
    if (u.significand == kLeadingBit) {
        // A power of two: the product with the whole number log2(x) is exact
        // in 128 bits and rounded once.
        const long power = long(u.exponent) + 63;
        if (power == 0)
            return FromBits(0, 0);
        const Uint128 product = Uint128(kLog10Of2) * std::uint64_t(power < 0 ? -power : power);
        return detail::NormalizeAndRound(power < 0, -65, product).value;
    }
    const Approximation a = ApproximateUnpacked(u);
    const std::uint64_t fromMidpoint = a.low >= kLeadingBit ? a.low - kLeadingBit : kLeadingBit - a.low;
    if (fromMidpoint <= margin)
        return std::nullopt;
    // Far enough from the midpoint that rounding the approximation is
    // rounding the exact value.
    return detail::NormalizeAndRound(a.negative, a.exponent, (Uint128(a.high) << 64) | a.low).value;
}

Extended ZivLoop(Extended x)
{
    const detail::Unpacked u = detail::Unpack(x);
    const mpfr_t &y = Log10Of2Value();
    // log2(x) is irrational for x not a power of two, so a Ziv loop always
    // ends. At working precision p, log2 and the product each err by at
    // most half an ulp, together below 2^(EXP - (p - 2)).
    mpfr_t arg, log2x, approx, product;
    mpfr_init2(arg, 64);
    mpfr_init2(product, 64);
    mpfr_set_uj_2exp(arg, u.significand, u.exponent, MPFR_RNDN); // exact at 64 bits
    if (u.significand == kLeadingBit) {
        mpfr_mul_si(product, y, long(u.exponent) + 63, MPFR_RNDN); // exact log2, one rounding
    } else {
        mpfr_prec_t precision = 96;
        mpfr_init2(log2x, precision);
        mpfr_init2(approx, precision);
        for (;;) {
            mpfr_log2(log2x, arg, MPFR_RNDN);
            mpfr_mul(approx, log2x, y, MPFR_RNDN);
            if (mpfr_can_round(approx, precision - 2, MPFR_RNDN, MPFR_RNDN, 64))
                break;
            precision += 32;
            mpfr_set_prec(log2x, precision);
            mpfr_set_prec(approx, precision);
        }
        mpfr_set(product, approx, MPFR_RNDN);
        mpfr_clears(log2x, approx, static_cast<mpfr_ptr>(nullptr));
    }
    const Extended result = mpfr_zero_p(product) ? FromBits(0, 0) : FromMpfr64(product);
    mpfr_clears(arg, product, static_cast<mpfr_ptr>(nullptr));
    return result;
}

Extended Log10WithMargin(Extended x, std::uint64_t margin)
{
    if (const std::optional<Extended> fast = Fast(x, margin))
        return *fast;
    return ZivLoop(x);
}

} // namespace logarithm

Extended Log10Extended(Extended x)
{
    if (IsNaN(x) || (IsNegative(x) && !IsZero(x)))
        throw EInvalidOp();
    if (IsZero(x))
        throw EZeroDivide();
    if (IsInfinite(x))
        return x;
    return logarithm::Log10WithMargin(x, logarithm::kMargin);
}

} // namespace ext
