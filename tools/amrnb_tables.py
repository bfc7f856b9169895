#!/usr/bin/env python3
"""Generates the numeric tables of the AMR-NB codec.

The tables are the constant arrays of the 3GPP fixed-point reference as the
opencore-amr source package ships it. Only the arrays named in TABLES are taken:
each is found by name, its initialiser is read as a list of integers, and its
length is checked. The decoder homing frames are not part of that source; they
are by definition the encoder's output for the encoder homing frame from the
reset state, and are computed here with the system's libopencore-amrnb.

    amrnb_tables.py SOURCE_ROOT OUTPUT.cpp   (also writes OUTPUT.h)
"""
import ctypes
import ctypes.util
import pathlib
import re
import sys

# (our name, name in the source, file name hint or None, expected length)
TABLES = [
    ("bitno_MR475", "bitno_MR475", "bitno_tab", 17),
    ("bitno_MR515", "bitno_MR515", "bitno_tab", 19),
    ("bitno_MR59", "bitno_MR59", "bitno_tab", 19),
    ("bitno_MR67", "bitno_MR67", "bitno_tab", 19),
    ("bitno_MR74", "bitno_MR74", "bitno_tab", 19),
    ("bitno_MR795", "bitno_MR795", "bitno_tab", 23),
    ("bitno_MR102", "bitno_MR102", "bitno_tab", 39),
    ("bitno_MR122", "bitno_MR122", "bitno_tab", 57),
    ("bitno_MRDTX", "bitno_MRDTX", "bitno_tab", 5),
    ("reorderBits_MR475", "reorderBits_MR475", "bitreorder_tab", 95),
    ("reorderBits_MR515", "reorderBits_MR515", "bitreorder_tab", 103),
    ("reorderBits_MR59", "reorderBits_MR59", "bitreorder_tab", 118),
    ("reorderBits_MR67", "reorderBits_MR67", "bitreorder_tab", 134),
    ("reorderBits_MR74", "reorderBits_MR74", "bitreorder_tab", 148),
    ("reorderBits_MR795", "reorderBits_MR795", "bitreorder_tab", 159),
    ("reorderBits_MR102", "reorderBits_MR102", "bitreorder_tab", 204),
    ("reorderBits_MR122", "reorderBits_MR122", "bitreorder_tab", 244),
    ("mean_lsf_3", "mean_lsf_3", "q_plsf_3_tbl", 10),
    ("pred_fac_3", "pred_fac_3", "q_plsf_3_tbl", 10),
    ("past_rq_init", "past_rq_init", "q_plsf_3_tbl", 80),
    ("dico1_lsf_3", "dico1_lsf_3", "q_plsf_3_tbl", 256 * 3),
    ("dico2_lsf_3", "dico2_lsf_3", "q_plsf_3_tbl", 512 * 3),
    ("dico3_lsf_3", "dico3_lsf_3", "q_plsf_3_tbl", 512 * 4),
    ("mr515_3_lsf", "mr515_3_lsf", "q_plsf_3_tbl", 128 * 4),
    ("mr795_1_lsf", "mr795_1_lsf", "q_plsf_3_tbl", 512 * 3),
    ("mean_lsf_5", "mean_lsf_5", "q_plsf_5_tbl", 10),
    ("dico1_lsf_5", "dico1_lsf_5", "q_plsf_5_tbl", 128 * 4),
    ("dico2_lsf_5", "dico2_lsf_5", "q_plsf_5_tbl", 256 * 4),
    ("dico3_lsf_5", "dico3_lsf_5", "q_plsf_5_tbl", 256 * 4),
    ("dico4_lsf_5", "dico4_lsf_5", "q_plsf_5_tbl", 256 * 4),
    ("dico5_lsf_5", "dico5_lsf_5", "q_plsf_5_tbl", 64 * 4),
    ("lsp_init_data", "lsp_init_data", "lsp_tab", 10),
    ("lsp_lsf_table", "table", "lsp_lsf_tbl", 65),
    ("lsp_lsf_slope", "slope", "lsp_lsf_tbl", 64),
    ("grid", "grid", "grid_tbl", 61),
    ("qua_gain_pitch", "qua_gain_pitch", "gains_tbl", 16),
    ("qua_gain_code", "qua_gain_code", "gains_tbl", None),
    ("table_gain_highrates", "table_gain_highrates", "qua_gain_tbl", 128 * 4),
    ("table_gain_lowrates", "table_gain_lowrates", "qua_gain_tbl", 64 * 4),
    ("table_gain_MR475", "table_gain_MR475", "qgain475_tab", 256 * 4),
    ("gray", "gray", "gray_tbl", 8),
    ("dgray", "dgray", "gray_tbl", 8),
    ("startPos", "startPos", "c2_9pf_tab", 16),
    ("trackTable", "trackTable", "c2_9pf", 20),
    ("startPos1", "startPos1", "c2_11pf", 2),
    ("startPos2", "startPos2", "c2_11pf", 4),
    ("inter_6_pred_lt", "inter_6_pred_lt", "pred_lt", 61),
    ("inter_6", "inter_6", "inter_36_tab", None),
    ("ph_imp_low_MR795", "ph_imp_low_MR795", "ph_disp_tab", 40),
    ("ph_imp_mid_MR795", "ph_imp_mid_MR795", "ph_disp_tab", 40),
    ("ph_imp_low", "ph_imp_low", "ph_disp_tab", 40),
    ("ph_imp_mid", "ph_imp_mid", "ph_disp_tab", 40),
    ("log2_tbl", "log2_tbl", "log2_tbl", 33),
    ("pow2_tbl", "pow2_tbl", "pow2_tbl", 33),
    ("inv_sqrt_tbl", "inv_sqrt_tbl", "inv_sqrt_tbl", 49),
    ("sqrt_l_tbl", "sqrt_l_tbl", "sqrt_l_tbl", 50),
    ("window_200_40", "window_200_40", "window_tab", 240),
    ("window_160_80", "window_160_80", "window_tab", 240),
    ("window_232_8", "window_232_8", "window_tab", 240),
    ("lag_h", "lag_h", "lag_wind_tab", 10),
    ("lag_l", "lag_l", "lag_wind_tab", 10),
    ("corrweight", "corrweight", "corrwght_tab", 251),
    ("gamma1", "gamma1", "cod_amr", 10),
    ("gamma1_12k2", "gamma1_12k2", "cod_amr", 10),
    ("gamma2", "gamma2", "cod_amr", 10),
    ("gamma3_MR122", "gamma3_MR122", "pstfilt", 10),
    ("gamma3", "gamma3", "pstfilt", 10),
    ("gamma4_MR122", "gamma4_MR122", "pstfilt", 10),
    ("gamma4", "gamma4", "pstfilt", 10),
    ("pred", "pred", "gc_pred", 4),
    ("pred_MR122", "pred_MR122", "gc_pred", 4),
    ("lsf_hist_mean_scale", "lsf_hist_mean_scale", "dtx_dec", 10),
    ("dtx_log_en_adjust", "dtx_log_en_adjust", "dtx_dec", 9),
    ("cdown", "cdown", "ec_gains", 7),
    ("pdown", "pdown", "ec_gains", 7),
]

MODES = ["MR475", "MR515", "MR59", "MR67", "MR74", "MR795", "MR102", "MR122"]


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", " ", text)


def find_initialisers(files, name):
    """All initialiser bodies of arrays called NAME, as integer lists."""
    pat = re.compile(r"\b" + re.escape(name) + r"\s*\[[^\];]*\]\s*(\[[^\];]*\]\s*)?=\s*\{")
    found = []
    for path in files:
        text = strip_comments(path.read_text(encoding="latin-1"))
        for m in pat.finditer(text):
            depth, i = 1, m.end()
            while depth:
                if text[i] == "{":
                    depth += 1
                elif text[i] == "}":
                    depth -= 1
                i += 1
            body = text[m.end():i - 1].replace("{", " ").replace("}", " ")
            body = re.sub(r"\(\s*(Word16|Word32|Int16|short|int)\s*\)", " ", body)
            values = []
            for tok in body.split(","):
                tok = tok.strip()
                if not tok:
                    continue
                if not re.fullmatch(r"[-+]?\s*(0[xX][0-9a-fA-F]+|\d+)[lL]?", tok):
                    raise SystemExit(f"{name} in {path.name}: unexpected element '{tok}'")
                values.append(int(tok.replace(" ", "").rstrip("lL"), 0))
            found.append((path, values))
    return found


def extract(root):
    files = sorted(p for p in root.rglob("*.cpp") if "amr_nb" in p.parts)
    if not files:
        raise SystemExit(f"no AMR-NB sources below {root}")
    out = {}
    for ours, theirs, hint, length in TABLES:
        cands = [p for p in files if p.stem == hint] or files
        found = find_initialisers(cands, theirs)
        if not found:
            raise SystemExit(f"table {theirs} not found")
        values = found[0][1]
        for path, other in found[1:]:
            if other != values:
                raise SystemExit(f"table {theirs}: differing copies in {path.name}")
        if length is not None and len(values) != length:
            raise SystemExit(f"table {theirs}: {len(values)} entries, expected {length}")
        # Word16 initialisers such as 0x8000 hold their 16-bit value.
        if any(v < -32768 or v > 65535 for v in values):
            raise SystemExit(f"table {theirs}: value outside 16 bits")
        out[ours] = [v - 65536 if v > 32767 else v for v in values]
    return out


def homing_frames(t):
    """Parameters the encoder produces for 160 samples of 0x0008 from reset."""
    name = ctypes.util.find_library("opencore-amrnb") or "libopencore-amrnb.so.0"
    lib = ctypes.CDLL(name)
    lib.Encoder_Interface_init.restype = ctypes.c_void_p
    lib.Encoder_Interface_init.argtypes = [ctypes.c_int]
    lib.Encoder_Interface_Encode.argtypes = [ctypes.c_void_p, ctypes.c_int,
                                             ctypes.POINTER(ctypes.c_short),
                                             ctypes.POINTER(ctypes.c_ubyte), ctypes.c_int]
    lib.Encoder_Interface_exit.argtypes = [ctypes.c_void_p]
    frames = {}
    for mode, mname in enumerate(MODES):
        st = lib.Encoder_Interface_init(0)
        pcm = (ctypes.c_short * 160)(*([8] * 160))
        buf = (ctypes.c_ubyte * 64)()
        n = lib.Encoder_Interface_Encode(st, mode, pcm, buf, 0)
        lib.Encoder_Interface_exit(st)
        if n < 2 or (buf[0] >> 3) & 15 != mode:
            raise SystemExit(f"homing frame of {mname}: unexpected encoder output")
        order = t["reorderBits_" + mname]
        bits = [0] * 244
        for k, pos in enumerate(order):
            bits[pos] = (buf[1 + k // 8] >> (7 - k % 8)) & 1
        prms, i = [], 0
        for width in t["bitno_" + mname]:
            v = 0
            for _ in range(width):
                v = (v << 1) | bits[i]
                i += 1
            prms.append(v)
        frames["dhf_" + mname] = prms
    return frames


def write(dest, lines):
    dest.parent.mkdir(parents=True, exist_ok=True)
    tmp = dest.with_suffix(dest.suffix + ".tmp")
    tmp.write_text("\n".join(lines) + "\n")
    tmp.replace(dest)


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    root, dest = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    tables = extract(root)
    tables.update(homing_frames(tables))
    head = "// Generated by tools/amrnb_tables.py; see player/amrnb/NOTICE."
    hdr = [head, "#pragma once", "", '#include "basic_op.h"', "", "namespace amrnb {"]
    src = [head, f'#include "{dest.stem}.h"', "", "namespace amrnb {"]
    for name, values in tables.items():
        hdr.append(f"extern const Word16 {name}[{len(values)}];")
        src.append(f"const Word16 {name}[{len(values)}] = {{")
        for i in range(0, len(values), 12):
            src.append("    " + ", ".join(str(v) for v in values[i:i + 12]) + ",")
        src.append("};")
    hdr.append("}  // namespace amrnb")
    src.append("}  // namespace amrnb")
    write(dest.with_suffix(".h"), hdr)
    write(dest, src)


if __name__ == "__main__":
    main()
