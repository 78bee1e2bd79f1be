# Sourced by the scripts that run programs on a JACK server of their own (tests/standalone/
# run-on-jack.sh, bench/editor-cpu.sh).
#
# start_private_jackd PREFIX LOG PYTHON
#   Starts jackd on the dummy driver (48 kHz, 256-frame periods) under a name of its own, so it
#   never meets a user's server, exports JACK_DEFAULT_SERVER for every client after it and sets
#   jackd_pid. Returns 0 once the server answers; else 1, with jackd's last words in LOG.
#   JACK keeps one table of eight servers for the whole machine, and a server that died without
#   stopping (killed, or ended with the session around it) keeps its entry until a server of the
#   same name starts: so the names are PREFIX-0 to PREFIX-3, and a name another run holds is
#   passed over. (jackd can end itself so, of the SIGPIPE from a write to a killed client.)
# stop_private_jackd
#   Stops it, so its entry is given back.
start_private_jackd() {
  local prefix="$1" log="$2" python="$3" slot
  jackd_pid=""

  for slot in 0 1 2 3; do
    export JACK_DEFAULT_SERVER="$prefix-$slot"
    "$python" -c "import jack; jack.Client('vexatone-probe', no_start_server=True).close()" 2> /dev/null && continue

    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 > "$log" 2>&1 &
    jackd_pid=$!

    for _ in $(seq 100); do
      kill -0 "$jackd_pid" 2> /dev/null || break
      "$python" -c "import jack; jack.Client('vexatone-probe', no_start_server=True).close()" 2> /dev/null && return 0
      sleep 0.1
    done

    stop_private_jackd
    if grep -q "Too many servers" "$log"; then
      echo "JACK's table of servers is full of servers that are gone; with no JACK server running, 'rm /dev/shm/jack-shm-registry' empties it" >> "$log"
    fi
    return 1
  done

  echo "the names $prefix-0 to $prefix-3 are all taken by running JACK servers" > "$log"
  return 1
}

stop_private_jackd() {
  if [ -n "${jackd_pid:-}" ]; then
    kill -TERM "$jackd_pid" 2> /dev/null || true
    wait "$jackd_pid" 2> /dev/null || true
    jackd_pid=""
  fi
}
