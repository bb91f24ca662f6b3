# bash completion for tarvikw32: the options, and the values of those that
# take a fixed set or a file.
_tarvikw32()
{
    local current=${COMP_WORDS[COMP_CWORD]}
    local options="-advhelp -r -revision -c -clear -h -help -l= -log= -q -quiet -v -version -cfg= -cmdver=1
        -debugmsg -kcsdriver= -mode= -d -f -force -i= -input= -t= -test= -uri= -F -D= -I= -R= -T -n -n=lanplus
        -H= -U= -P= -C="
    # bash splits words at "=": put the option and its value back together.
    if [[ $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD-1]} == "=" ]]; then
        local option=${COMP_WORDS[COMP_CWORD-2]}
        case $option in
        -mode) COMPREPLY=($(compgen -W "usb kcs remote" -- "$current")) ;;
        -kcsdriver) COMPREPLY=($(compgen -W "msipmi qeltipmi" -- "$current")) ;;
        -t | -test) COMPREPLY=($(compgen -W "y n" -- "$current")) ;;
        -n) COMPREPLY=($(compgen -W "lanplus" -- "$current")) ;;
        -cmdver) COMPREPLY=($(compgen -W "1" -- "$current")) ;;
        -C) COMPREPLY=($(compgen -W "1 2 3 6 7 8 11 12 15 16 17" -- "$current")) ;;
        -uri) COMPREPLY=($(compgen -W "tftp:// ftp:// http://" -- "$current")) ;;
        -i | -input | -l | -log | -cfg) COMPREPLY=($(compgen -f -- "$current")) ;;
        *) COMPREPLY=() ;;
        esac
        return 0
    fi
    if [[ $current == "=" ]]; then
        COMPREPLY=()
        return 0
    fi
    COMPREPLY=($(compgen -W "$options" -- "$current"))
    # An option that takes a value gets no blank after its "=".
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    return 0
}
complete -F _tarvikw32 tarvikw32
