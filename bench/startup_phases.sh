#!/usr/bin/env bash
# Instructions of the whole-process start-up by phase, the program against its floor: one start of
# bench_launch_main and one of bench_launch_bare under callgrind, on the display given (one that
# stays up, as scripts/bench.sh runs them), then one Markdown table of inclusive counts. Counts
# repeat from run to run within a few hundredths of a per cent whatever the machine's load, so a
# change of a few million instructions shows where a time measurement would drown in noise.
#   DISPLAY=:90 bash bench/startup_phases.sh BENCH_BIN_FOLDER [out-folder]
# Phases overlap (the fonts are resolved and the glyphs loaded inside the window's construction
# and its first paint); each row is the inclusive count of the named Qt or program function.
set -euo pipefail
bin=$1
out=${2:-$(mktemp -d)}
command -v valgrind >/dev/null || { echo "startup_phases: valgrind is not installed" >&2; exit 1; }
[[ -n "${DISPLAY:-}" ]] || { echo "startup_phases: no DISPLAY" >&2; exit 1; }
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

profile() {
  local name=$1
  rm -f "$out/callgrind-$name".*
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind-$name.%p" "$bin/bench_launch_$name" \
    >/dev/null 2>"$out/valgrind-$name.txt"
  # Without a session bus Qt's accessibility bridge forks dbus-launch, and callgrind writes the
  # child's copy of the counts beside the program's: the program's own file is the largest.
  local file
  file=$(ls -S "$out/callgrind-$name".* | head -1)
  callgrind_annotate --inclusive=yes "$file" >"$out/inclusive-$name.txt" 2>/dev/null
  callgrind_annotate --tree=caller --inclusive=yes "$file" >"$out/callers-$name.txt" 2>/dev/null
  callgrind_annotate --tree=calling --inclusive=yes "$file" >"$out/calling-$name.txt" 2>/dev/null
}
profile main
profile bare

# The inclusive count of the first line naming `pattern`, in millions.
count() {
  local pattern=$1 file=$2
  { grep -m1 -F -- "$pattern" "$file" || true; } | awk '{ gsub(",", "", $1); printf "%.1f", $1 / 1e6 }'
}
# What the caller `who` spends in glyph loads: millions of instructions and the number of loads.
# The caller tree lists, per function, its callers ("<") above the function itself ("*").
glyphs_from() {
  local who=$1 file=$2
  awk -v who="QFontEngineFT::$who" -v callee="*  ???:QFontEngineFT::loadGlyph(QFontEngineFT::QGlyphSet" '
    /^$/ { n = 0; next }
    { block[++n] = $0 }
    index($0, callee) {
      for (i = 1; i < n; i++) {
        if (!index(block[i], "< ???:" who)) continue
        line = block[i]; gsub(",", "", line); split(line, f, " "); cost += f[1]
        if (match(line, /\(([0-9]+)x\)/)) loads += substr(line, RSTART + 1, RLENGTH - 3)
      }
    }
    END { printf "%.1f (%d loads)", cost / 1e6, loads }' "$file"
}

row() {
  local label=$1 pattern=$2 floor_pattern=${3:-$2}
  local m b
  m=$(count "$pattern" "$out/inclusive-main.txt")
  b=$(count "$floor_pattern" "$out/inclusive-bare.txt")
  echo "| $label | ${m:-0} | ${b:-0} |"
}

echo "| phase (inclusive, million instructions) | program | floor |"
echo "|---|---|---|"
row "whole process" "PROGRAM TOTALS"
row "dynamic linking at start (_dl_start)" "_dl_start "
row "application object (QApplication)" "QApplication::QApplication("
row "font configuration read (FcInit)" "FcInit "
row "the window built (TfrmMain / the floor's two widgets)" "TfrmMain::TfrmMain(" "QLineEdit::QLineEdit(QWidget*)"
row "  of it setupUi" "Ui_frmMain::setupUi("
row "fonts resolved (findFont)" "QFontDatabasePrivate::findFont("
row "  of it fallbacks asked of fontconfig" "QFontconfigDatabase::fallbacksForFamily("
row "  of it engines set up (FcFontMatch, FreeType face)" "QFontconfigDatabase::fontEngine(QFontDef"
row "glyphs loaded (QFontEngineFT::loadGlyph)" "QFontEngineFT::loadGlyph(QFontEngineFT::QGlyphSet"
row "  of it FT_Load_Glyph" "FT_Load_Glyph "
echo "| glyph loads for advances (layout) | $(glyphs_from recalcAdvances "$out/callers-main.txt") | $(glyphs_from recalcAdvances "$out/callers-bare.txt") |"
echo "| glyph loads for pictures (painting) | $(glyphs_from loadGlyphFor "$out/callers-main.txt") | $(glyphs_from loadGlyphFor "$out/callers-bare.txt") |"
row "text shaped (QTextEngine::shapeText)" "QTextEngine::shapeText("
row "widgets shown (show_helper)" "QWidgetPrivate::show_helper()"
row "first paint and flush (paintAndFlush)" "QWidgetRepaintManager::paintAndFlush("

# Paint events by widget class, as QWidget::event hands them to each class's paintEvent: a widget
# painted twice, or one painted that the user cannot see, shows here as a count above the number
# of such widgets in view. The calling tree lists, per function ("*"), its callees (">") below it.
paints() {
  awk '
    /^$/ { inside = 0; next }
    index($0, "*  ???:QWidget::event(QEvent*)") { inside = 1; next }
    inside && index($0, "::paintEvent(QPaintEvent*)") && match($0, /([A-Za-z_][A-Za-z_0-9]*::)+paintEvent/) {
      name = substr($0, RSTART, RLENGTH - 12)
      if (match($0, /\(([0-9,]+)x\)/)) { n = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", n) }
      list = list (list ? ", " : "") name " " n
    }
    END { print list }' "$1"
}
# How often `fn` is called: the sum of its counts as a callee in the calling tree.
calls() {
  awk -v fn="$1" '
    index($0, ">   ???:" fn) && match($0, /\(([0-9,]+)x\)/) { c = substr($0, RSTART + 1, RLENGTH - 3); gsub(",", "", c); total += c }
    END { print total + 0 }' "$2"
}
echo
echo "widgets polished by the style (QFusionStyle::polish): program $(calls "QFusionStyle::polish(QWidget*)" "$out/calling-main.txt"), floor $(calls "QFusionStyle::polish(QWidget*)" "$out/calling-bare.txt")"
echo "texts shaped (QTextEngine::shapeText): program $(calls "QTextEngine::shapeText(int)" "$out/calling-main.txt"), floor $(calls "QTextEngine::shapeText(int)" "$out/calling-bare.txt")"
echo "paint events by class, program: $(paints "$out/calling-main.txt")"
echo "paint events by class, floor: $(paints "$out/calling-bare.txt")"
echo "callgrind files and annotations: $out" >&2
