# bash completion for qx-alpha, the command line of Quillarex Alpha.  -*- shell-script -*-
# Installed as share/bash-completion/completions/qx-alpha and loaded by bash-completion when
# qx-alpha is first completed.

_qx_alpha() {
    local cur prev words cword split
    _init_completion -s || return

    case $prev in
        -t | --threshold | -j | --jobs | --memory-limit | --shard)
            return  # a number, or K/N: nothing to offer
            ;;
        --fill)
            COMPREPLY=($(compgen -W 'auto none' -- "$cur"))
            return
            ;;
        --edges)
            COMPREPLY=($(compgen -W 'ring mip best' -- "$cur"))
            return
            ;;
        --strip)
            COMPREPLY=($(compgen -W 'safe all' -- "$cur"))
            return
            ;;
        -l | --level)
            COMPREPLY=($(compgen -W '0 1 2 3 4 5 6 7 8 9 keep' -- "$cur"))
            return
            ;;
        -O | --optimize)
            COMPREPLY=($(compgen -W '0 1 2 3 4' -- "$cur"))
            return
            ;;
        --config | --files-from)
            _filedir
            return
            ;;
        -o | --output-dir)
            _filedir -d
            return
            ;;
    esac
    $split && return

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--threshold --fill --edges --linear --level --recursive --jobs --memory-limit
            --config --window-config --dry-run --check --files-from --null --shard
            --output-dir --stdout --force --recompress --optimize --keep-rgba --scale16 --zlib --strip --json --quiet --verbose --help --version' -- "$cur"))
        return
    fi
    # Folders, and the files a run works on (any letter case).
    _filedir '@(png|bmp)'
} &&
    complete -F _qx_alpha qx-alpha
