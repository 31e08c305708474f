#!/usr/bin/env bash
# Sets up the print queue the printing tests print to: installs CUPS with its
# PDF printer when missing, starts the scheduler when it is not running and
# adds the queue "CorvanePDF", whose jobs land as PDF files in
# /var/spool/cups-pdf/<user>/. Needs root; without it, it says so and leaves
# the machine as it is (the tests then skip what needs the queue).
set -uo pipefail

queue=CorvanePDF
if [ "$(id -u)" -ne 0 ]; then
  echo "cups.sh: not root, the PDF print queue is not set up" >&2
  exit 0
fi

pkgs=(cups cups-bsd printer-driver-cups-pdf poppler-utils)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" \
    || { echo "cups.sh: could not install ${missing[*]}" >&2; exit 0; }
fi

# One folder per user, named after the job's title.
conf=/etc/cups/cups-pdf.conf
if [ -f "$conf" ] && ! grep -q '^Out /var/spool/cups-pdf/\${USER}$' "$conf"; then
  sed -i -e '/^Out /d' "$conf"
  echo 'Out /var/spool/cups-pdf/${USER}' >>"$conf"
fi

if ! lpstat -r 2>/dev/null | grep -q "is running"; then
  cupsd || { echo "cups.sh: cupsd did not start" >&2; exit 0; }
  for _ in $(seq 1 50); do
    lpstat -r 2>/dev/null | grep -q "is running" && break
    sleep 0.1
  done
fi

if ! lpstat -p "$queue" >/dev/null 2>&1; then
  ppd=$(find /usr/share/ppd -iname 'CUPS-PDF_opt.ppd*' 2>/dev/null | head -n 1)
  [ -z "$ppd" ] && ppd=$(find /usr/share/ppd -iname 'CUPS-PDF*.ppd*' 2>/dev/null | head -n 1)
  if [ -z "$ppd" ]; then
    echo "cups.sh: no CUPS-PDF driver found" >&2
    exit 0
  fi
  case "$ppd" in
    *.gz) zcat "$ppd" >/tmp/corvane-cups-pdf.ppd; ppd=/tmp/corvane-cups-pdf.ppd ;;
  esac
  lpadmin -p "$queue" -E -v cups-pdf:/ -P "$ppd" -o PageSize=A4 \
    || { echo "cups.sh: could not add the queue $queue" >&2; exit 0; }
fi
cupsenable "$queue" 2>/dev/null
cupsaccept "$queue" 2>/dev/null
exit 0
