#!/usr/bin/env bash
# The built program in a real X window, killed with SIGKILL while a declaration is open and
# changed, then started again: it asks whether to restore what was not saved, brings it back on
# yes, and a save then writes the same declaration as a run that was never killed. Both runs load
# one saved declaration (both pages' kinds of value: Chinese texts, memos with line breaks,
# numbers, dates, lists, attachment rows) and type the same keys into it.
#   bash drafts.sh <path-to-Quorvel> <build-dir>
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib/x11.bash
source "$here/lib/x11.bash"

if [[ ${1:-} != --inside ]]; then
    (($# == 2)) || fail "usage: drafts.sh <path-to-Quorvel> <build-dir>"
    need_tools xvfb-run xauth xwininfo xdotool python3
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "${BASH_SOURCE[0]}" --inside "$@"
fi
shift
program=$1
source_dir=${QUORVEL_SOURCE_DIR:-$(cd "$here/../.." && pwd)}

work=$(mktemp -d)
pid=""
cleanup() {
    [[ -n $pid ]] && kill -9 "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

cp "$program" "$work/Quorvel"
cp "$source_dir/data/Quorvel.xml" "$work/Quorvel.xml"
# The user's data folder, where the drafts go, is the test's own.
export XDG_DATA_HOME=$work/data
mkdir -p "$XDG_DATA_HOME" "$work/saved" "$work/out1" "$work/out2"

# A saved declaration of the public-welfare page with two attachments beside it.
python3 - "$work/Quorvel.xml" "$work/saved/declaration.xml" <<'EOF'
import sys
import xml.etree.ElementTree as ET
values = {
    "applyTime": "2012", "itemName": "太湖治理", "itemTakeDept": "承担单位", "artMan": "法人",
    "itemPrincipal": "负责人", "principalTel": "025-1", "principalPhone": "139", "principalEmail": "a@b.cn",
    "principalFax": "025-2", "industry": "15", "Otherindustry": "其他行业", "drainage": "02",
    "itemAreaCity": "0702", "itemSort": "0104", "projectReadyDone": "40", "investReadyDone": "75",
    "projectState": "已开工建设", "firstPassTime": "2019-04-05", "researchPassTime": "2019-05-06",
    "invest": "200", "factInvest": "150", "declareBonus": "20.00", "keyTechnic": "工艺\n第二行\n第三行",
    "itemContentSize": "规模\n二", "itemBegainTime": "2020-01-02", "finishTime": "2021-06-30",
    "constructDept": "施工单位", "zxType": "2", "sqType": "0", "otherBenefit": "效益",
    "protgovInvest": "100", "protselfPrepare": "30", "bankProvide": "20", "licenceId": "3201",
    "checkDept": "验收单位", "itemBackground": "背景\n第二行", "phaseFruit": "成果", "envBenefit": "环境效益",
    "planProjectName": "规划", "attach": "可研报告.pdf;批复.doc",
}
tree = ET.parse(sys.argv[1])
for record in tree.getroot():
    name = record.get("name")
    if name in values:
        record[1].text = values[name]
tree.write(sys.argv[2], encoding="UTF-8", xml_declaration=True)
EOF
printf '可研报告%.0s' {1..50} >"$work/saved/可研报告.pdf"
printf '批复%.0s' {1..50} >"$work/saved/批复.doc"
printf '%s\r\n' "$work/saved/declaration.xml" >"$work/SavePath.txt"

start() {
    cd /
    QT_QPA_PLATFORM=xcb "$work/Quorvel" >>"$work/output.txt" 2>&1 &
    pid=$!
    cd - >/dev/null
    id=$(wait_for_window Quorvel 20 "$pid")
}

# Presses the toolbar button at x (清空 27, 加载 90, 保存 153, 导出 202, 退出 265).
toolbar() {
    xdotool mousemove --window "$id" "$1" 20 click 1
}

answer() { # waits for the dialog window named $1, then sends keys $2...
    local dialog
    dialog=$(wait_for_window "$1" 10 "$pid")
    shift
    xdotool windowactivate --sync "$dialog" 2>/dev/null || true
    sleep 0.3
    xdotool key --delay 80 "$@"
    sleep 0.3
}

load_and_type() {
    toolbar 90
    # In the chooser: from OK back to the list, take its line, OK.
    answer 文件加载 shift+Tab Down Tab Return
    answer 提示 Return # "加载数据文件完成！"
    # Type on at the end of the project name and of the key technology memo (their places in the
    # window's design, below the toolbar and the title).
    xdotool windowactivate --sync "$id" 2>/dev/null || true
    sleep 0.3
    xdotool mousemove --window "$id" 200 124 click 1
    sleep 0.2
    xdotool key End
    xdotool type --delay 30 " 12345"
    xdotool mousemove --window "$id" 400 420 click 1
    sleep 0.2
    xdotool key ctrl+End Return
    xdotool type --delay 30 "line 4"
    sleep 0.3
}

save_to() {
    toolbar 153
    local dialog
    dialog=$(wait_for_window_like "保存|Save|另存为" 10)
    sleep 0.5
    xdotool type --delay 10 "$1/chosen.xml"
    xdotool key Return
    answer 提示 Return # "保存成功 ..."
}

# The file dialog's title depends on the platform's translations.
wait_for_window_like() {
    local tries=$(($2 * 5)) found
    while ((tries-- > 0)); do
        found=$(xwininfo -root -tree | awk -v pattern="$1" '$3 ~ /^\("/ && $2 ~ pattern { print $1; exit }')
        [[ -n $found ]] && { echo "$found"; return 0; }
        sleep 0.2
    done
    fail "no window like \"$1\" within $2 s"
}

drafts_with() { # the drafts that hold text $1
    grep -l -- "$1" "$XDG_DATA_HOME"/*/drafts/*.xml "$XDG_DATA_HOME"/drafts/*.xml 2>/dev/null || true
}

# --- run 1: load, type, wait for the draft, SIGKILL ---------------------------------------------
start
load_and_type
tries=50
until [[ -n $(drafts_with 12345) ]]; do
    ((tries-- > 0)) || { cat "$work/output.txt" >&2; find "$XDG_DATA_HOME" -type f >&2; grep -h -A1 "itemName\|applyTime\|attach" "$XDG_DATA_HOME"/*/drafts/*.xml >&2; fail "no draft with the typed text within 10 s"; }
    sleep 0.2
done
sleep 2.5 # the last keys have reached the draft
kill -9 "$pid"
wait "$pid" 2>/dev/null || true
pid=""
[[ -n $(drafts_with 12345) ]] || fail "the draft is gone after the kill"

# --- run 2: the question, yes, save --------------------------------------------------------------
start
answer 提问 Return # "是" is the default button
sleep 0.5
[[ -n $(drafts_with 12345) ]] || fail "the draft is gone before the restored declaration was saved"
save_to "$work/out1"
[[ -z $(drafts_with 12345) ]] || fail "the draft is still there after the save"
toolbar 265
wait_for_exit "$pid" 10 || fail "run 2 did not end on its exit button"
pid=""

# --- run 3: nothing to ask; the same work without a kill ------------------------------------------
start
sleep 1.5
[[ -z $(window_id 提问) ]] || fail "a question came although no draft was left"
load_and_type
save_to "$work/out2"
toolbar 265
wait_for_exit "$pid" 10 || fail "run 3 did not end on its exit button"
pid=""
[[ -z $(find "$XDG_DATA_HOME" -name '*.xml') ]] || fail "a draft is left after a save and a normal end"

first=$(find "$work/out1" -name '*.xml' ! -name chosen.xml)
second=$(find "$work/out2" -name '*.xml' ! -name chosen.xml)
[[ -n $first && -n $second ]] || fail "a save wrote no declaration ($first | $second)"
grep -q "line 4" "$second" && grep -q 12345 "$second" || { grep -B2 "12345\|续写" "$first" >&2; grep -A1 "itemName\|applyTime" "$second" >&2; fail "the typed keys did not reach the declaration"; }
cmp "$first" "$second" || { diff "$first" "$second" >&2 || true; fail "the restored declaration saves differently"; }
for copy in "$(dirname "$second")"/*; do
    cmp "$copy" "$(dirname "$first")/$(basename "$copy")" || fail "attachment copy $(basename "$copy") differs"
done
echo "PASS: killed with SIGKILL, restored on yes, saved the same declaration as a run never killed"
