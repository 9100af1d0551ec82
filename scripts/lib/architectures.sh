# Sourced by the scripts: the builds, read from cmake/architectures.txt.
#   lumivane_archs                 every build's name, in the table's order
#   lumivane_arch <name> <field>   one field: toolchain file pipl machine about wine runs cost
#   lumivane_is_arch <name>        whether a build of that name exists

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
