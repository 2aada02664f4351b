# Sourced by the package tests. wait_for WHAT COMMAND...: waits on the
# condition itself, up to 60 s, a bound that only ends a run that would never
# pass; then the sourcing script's `fail WHAT`.
wait_for() {
    local what=$1 i
    shift
    for ((i = 0; i < 600; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what"
}

# camera_session WHAT SHOT: one session on the program's window, as a user
# goes: EnumDevice (which opens the first camera), Start, 50 lines at least,
# Stop, Close Device, each seen in the driver's trace (the sourcing script's
# `calls` and `more_calls`) and clicked with its `click`, at the form's
# positions; SHOT gets the window streaming. WHAT begins each failure;
# session_lines is then the lines read.
camera_session() {
    local what=$1 shot=$2 opened states lines closed
    opened=$(calls "ls_opendevicebyindex 0")
    click 44 20    # EnumDevice
    wait_for "${what}EnumDevice opened no camera" more_calls "ls_opendevicebyindex 0" $((opened + 1))
    states=$(calls "ls_setstate 0")
    lines=$(calls "ls_getpipe 0")
    click 413 20   # Start
    wait_for "${what}Start did not start" more_calls "ls_setstate 0" $((states + 1))
    wait_for "${what}no lines came after Start" more_calls "ls_getpipe 0" $((lines + 50))
    import -window "$win" "$shot"
    click 413 20   # Stop
    wait_for "${what}Stop did not stop" more_calls "ls_setstate 0" $((states + 2))
    closed=$(calls "ls_closedevice 0")
    click 333 20   # Close Device
    wait_for "${what}Close Device did not close" more_calls "ls_closedevice 0" $((closed + 1))
    session_lines=$(($(calls "ls_getpipe 0") - lines))
}
