# Sourced by the scripts: the builds, read from cmake/architectures.txt.
#   lumivane_archs                 every build's name, in the table's order
#   lumivane_arch <name> <field>   one field: toolchain file pipl machine about wine runs cost
#   lumivane_is_arch <name>        whether a build of that name exists
#   lumivane_helper <name>         the tree whose stand-in and tools its tests start
#   lumivane_loader <name> <build> the Wine loader that runs its programs
#   lumivane_prefix <name> <build> its Wine prefix: the system Wine's is shared,
#                                  a Wine of the build tree has one of its own

lumivane_arch_table() {
    grep -v '^[[:space:]]*\(#\|$\)' "$(dirname "${BASH_SOURCE[0]}")/../../cmake/architectures.txt"
}

lumivane_archs() {
    local names=() name _
    while read -r name _; do names+=("$name"); done < <(lumivane_arch_table)
    echo "${names[*]}"
}

lumivane_is_arch() {
    local name _
    while read -r name _; do [ "$name" = "$1" ] && return 0; done < <(lumivane_arch_table)
    return 1
}

lumivane_arch() {
    local name toolchain file pipl machine about wine runs cost
    while read -r name toolchain file pipl machine about wine runs cost; do
        [ "$name" = "$1" ] || continue
        case $2 in
            toolchain) echo "$toolchain" ;; file) echo "$file" ;; pipl) echo "$pipl" ;;
            machine) echo "$machine" ;; about) echo "$about" ;; wine) echo "$wine" ;; runs) echo "$runs" ;; cost) echo "$cost" ;;
            *) echo "architectures: no field '$2'" >&2; return 2 ;;
        esac
        return 0
    done < <(lumivane_arch_table)
    echo "architectures: no build '$1' (builds: $(lumivane_archs))" >&2
    return 2
}

lumivane_helper() {
    local runs
    runs=$(lumivane_arch "$1" runs) || return
    echo "${runs%%,*}"
}

lumivane_loader() {
    local wine
    wine=$(lumivane_arch "$1" wine) || return
    case $wine in /*) echo "$wine" ;; *) echo "$2/$wine" ;; esac
}

lumivane_prefix() {
    local wine
    wine=$(lumivane_arch "$1" wine) || return
    case $wine in /*) echo "$2/wineprefix" ;; *) echo "$2/wineprefix-$1" ;; esac
}
