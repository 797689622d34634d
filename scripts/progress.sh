# shellcheck shell=bash
# Sourced by the build scripts: runs a build through ninja with its output kept aside and its
# progress shown on standard error.
#
#   with_progress LABEL COMMAND...
#
# While COMMAND runs, ninja's step counter and the time spent show on standard error: on one line
# rewritten in place when standard error is a terminal (cleared at the end), otherwise as a line
# at the first finished step and then every few seconds, with the last step at the end. The
# whole output of COMMAND is printed on standard error only when it fails; its exit status is
# returned.

# The seconds between two progress lines when standard error is no terminal.
PROGRESS_EVERY=${PROGRESS_EVERY:-5}

progress_lines() {
  local label=$1 tty=$2 log=$3 line step='' shown='' start=$SECONDS last=-1
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    # "[0/N]" lines announce a step that has not finished (the check of the globbed folders
    # that starts every build): a build with nothing to do stays silent.
    [[ $line =~ ^\[([1-9][0-9]*)/([0-9]+)\]\  ]] || continue
    step="${BASH_REMATCH[1]}/${BASH_REMATCH[2]} steps, $((SECONDS - start)) s"
    if [ "$tty" = 1 ]; then
      printf '\r\033[K%s: %s' "$label" "$step" >&2
    elif ((last < 0 || SECONDS - last >= PROGRESS_EVERY)); then
      printf '%s: %s\n' "$label" "$step" >&2
      last=$SECONDS
      shown=$step
    fi
  done
  if [ "$tty" = 1 ]; then
    [ -z "$step" ] || printf '\r\033[K' >&2
  elif [ -n "$step" ] && [ "$step" != "$shown" ]; then
    printf '%s: %s\n' "$label" "$step" >&2
  fi
}

with_progress() {
  local label=$1 tty=0 log rc=0
  shift
  [ -t 2 ] && tty=1
  log=$(mktemp)
  # One status format whatever the user's NINJA_STATUS, so that the counter can be read.
  if NINJA_STATUS='[%f/%t] ' "$@" 2>&1 | progress_lines "$label" "$tty" "$log"; then
    rc=0
  else
    rc=${PIPESTATUS[0]}
    cat "$log" >&2
  fi
  rm -f "$log"
  return "$rc"
}
