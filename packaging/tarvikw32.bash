# bash completion for tarvikw32, through bash-completion's helpers: the
# option names, the words of the options that take a fixed set, and file
# and folder names after the options that name a file.

# The option names as the program's option table has them; those that need
# a value end in "=" ("-n" takes one optionally, so both forms).
_tarvikw32_options="-advhelp -c -clear -d -f -force -F -h -help -i= -input= -mode= -l= -log= -q -quiet
    -r -revision -t= -test= -cmdver= -uri= -T -R= -I= -D= -cfg= -kcsdriver= -n -n= -H= -U= -P= -C=
    -v -version -debugmsg"

# The words after an option's "=", empty for a free value.
_tarvikw32_values()
{
    case $1 in
    -mode) echo "usb kcs remote" ;;
    -kcsdriver) echo "qeltipmi msipmi" ;;
    -t | -test) echo "yes no" ;;
    -n) echo "lanplus" ;;
    -cmdver) echo "1" ;;
    # The cipher suites the RMCP+ library offers.
    -C) echo "1 2 3 6 7 8 11 12 15 16 17" ;;
    -uri) echo "tftp:// ftp:// http://" ;;
    esac
}

_tarvikw32()
{
    local cur prev words cword
    # "=" and ":" kept inside the word: "-mode=k" and "-uri=tftp:" arrive whole.
    _init_completion -n =: || return

    if [[ $cur == -*=* ]]; then
        local option=${cur%%=*}
        cur=${cur#*=}
        case $option in
        -i | -input | -l | -log | -cfg)
            # Marks a folder with "/" and adds no blank after it.
            _filedir
            ;;
        *)
            COMPREPLY=($(compgen -W "$(_tarvikw32_values "$option")" -- "$cur"))
            [[ $option == -uri ]] && compopt -o nospace
            # readline replaces only the text after the last ":".
            __ltrim_colon_completions "$cur"
            ;;
        esac
        return
    fi

    COMPREPLY=($(compgen -W "$_tarvikw32_options" -- "$cur"))
    # An option that needs a value gets no blank after its "=".
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
} && complete -F _tarvikw32 tarvikw32
