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
